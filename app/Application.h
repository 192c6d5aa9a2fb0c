// Start-up of the desktop application: names, the single-instance check, the main window.
#pragma once

class QApplication;

namespace photoleaf {

// Runs the application until its window closes and returns the exit code. A second start hands
// over to the running copy and returns 0 at once.
//
// For the documentation's screenshots, PHOTOLEAF_SCREENSHOT=<png> saves a picture of the window
// shortly after it is shown and ends the program without the exit question or saving settings;
// PHOTOLEAF_SCREENSHOT_FOLDER=<folder> first adds that folder's pictures.
int RunApplication(QApplication& application);

}  // namespace photoleaf
