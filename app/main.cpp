// The desktop application's entry point; everything else lives in the photoleaf_app library.
#include <QApplication>

#include "Application.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  return photoleaf::RunApplication(application);
}
