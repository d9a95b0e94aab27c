#pragma once
// A failure of the service client that ends the user action: the application's default
// error box shows its message and the program goes on.

#include "storage/TarnvelError.h"

class ServiceError : public TarnvelError
{
public:
    using TarnvelError::TarnvelError;
};
