#include "operations/DownloadChoice.h"

#include "operations/FullFlash.h"

std::shared_ptr<ImageDownload> chooseDownload(DownloadRequest request) {
    if (request.imageFile.endsWith(QLatin1String(".fls"), Qt::CaseInsensitive))
        return std::make_shared<FullFlash>(std::move(request));
    return std::make_shared<LiveDownload>(std::move(request));
}
