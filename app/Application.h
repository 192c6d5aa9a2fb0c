// Start-up of the desktop application: names, the single-instance check, the main window.
#pragma once

class QApplication;

namespace photoleaf {

// Runs the application until its window closes and returns the exit code. The files and folders
// named on the command line (as the desktop's Open With passes them) are added once the window
// is shown. A second start hands its files over to the running copy and returns 0 at once, or 1
// with a message when the running copy did not take them.
//
// For the documentation's screenshots, PHOTOLEAF_SCREENSHOT=<png> saves a picture of the window
// shortly after it is shown and ends the program without the exit question or saving settings;
// PHOTOLEAF_SCREENSHOT_FOLDER=<folder> first adds that folder's pictures.
int RunApplication(QApplication& application);

}  // namespace photoleaf
