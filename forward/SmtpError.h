#pragma once
// Failures of preparing an e-mail (an attachment that cannot be read, a temporary file that
// cannot be written). Failures of the SMTP session itself are not thrown: they arrive as the
// session's outcome, from inside the event loop.

#include "storage/TarnvelError.h"

class MailError : public TarnvelError
{
public:
    using TarnvelError::TarnvelError;
};
