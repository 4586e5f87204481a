#pragma once

#include "operations/LiveDownload.h"

#include <memory>

// The image's name picks the procedure: a full flash image ends in ".fls", in any case.
bool isFullFlashImage(const QString& imageFile);
std::shared_ptr<ImageDownload> chooseDownload(DownloadRequest request);
