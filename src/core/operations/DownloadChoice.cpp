/*
 * Hands the request to one of two procedures by file name alone; the image's bytes are not looked
 * at here.
 */
#include "operations/DownloadChoice.h"

#include "operations/FullFlash.h"

bool isFullFlashImage(const QString& imageFile) {
    return imageFile.endsWith(QLatin1String(".fls"), Qt::CaseInsensitive);
}

std::shared_ptr<ImageDownload> chooseDownload(DownloadRequest request) {
    if (isFullFlashImage(request.imageFile))
        return std::make_shared<FullFlash>(std::move(request));
    return std::make_shared<LiveDownload>(std::move(request));
}
