#pragma once
// The application object. It points guarded() at the default error box: an error that escapes
// a connected action is shown to the user there and the program goes on.

#include <QApplication>

class TarnvelApplication : public QApplication
{
public:
    TarnvelApplication(int &argc, char **argv);
};

// Qt's own texts - file dialogs, standard buttons, the edit menu of every text field - in
// Polish whatever language the system is set to: the rest of the program speaks Polish to
// every user. Returns false when Qt's Polish catalogue is not installed (Qt then keeps its
// English texts). Call once the application object exists; a second call changes nothing.
bool installPolishQtTexts();
