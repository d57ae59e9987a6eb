#ifndef BOARDWINDOW_H
#define BOARDWINDOW_H

#include "bms_window.h"
#include "boardsim.h"

#include <memory>

class PageDialogs;

// A simulated board on a pseudo-terminal and a window whose port list offers
// it. The window's link is closed before the window and the board go.
class BoardWindow
{
public:
    explicit BoardWindow(const BoardSimOptions &options = BoardSimOptions());
    ~BoardWindow();

    // Starts the board, names its port as the only extra port in the
    // settings file, then makes the window; false when the board did not start.
    bool start(PageDialogs *dialogs = nullptr);
    // Picks the board's port in the window's list (and `baud`, if given) and
    // presses Open.
    void pressOpen(const QString &baud = QString());

    BoardSim sim;
    std::unique_ptr<BMS_Window> window;
    Ui_MainWindow *ui = nullptr;
};

#endif
