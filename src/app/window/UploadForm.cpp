#include "window/UploadForm.h"

#include "ui_MainWindow.h"

void showUploadSettings(Ui_MainWindow& form, const UploadSettings& upload) {
    // The firmware box is still empty here, so its first entry becomes the current one.
    if (!upload.image.isEmpty())
        form.hexfileCombox->addItem(upload.image);
    // A saved port that is absent now is still chosen, as text: the list holds the ports the
    // scan finds, and the port is used once it returns.
    if (upload.port.isEmpty())
        return;
    const int index = form.portCombox->findText(upload.port);
    if (index >= 0)
        form.portCombox->setCurrentIndex(index);
    else
        form.portCombox->setEditText(upload.port);
}
