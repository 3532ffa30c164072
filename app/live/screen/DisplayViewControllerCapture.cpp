// Snapshot, local recording, image flip and talk of the live view.
#include "DisplayViewController.h"

void DisplayViewController::btnCaptureClicked(QWidget*) {}
void DisplayViewController::btnRecordClicked(QWidget*) {}
void DisplayViewController::btnReversalClicked(QWidget*) {}
void DisplayViewController::btnTalkClicked(QWidget*) {}
