#pragma once

#include "settings/UploadSettings.h"

class Ui_MainWindow;

// Puts the saved firmware and port into the window's form, once the port scan has filled the
// port box and before the user touches it.
void showUploadSettings(Ui_MainWindow& form, const UploadSettings& upload);
