// A picture carried through the image caches to the page list. Users holding an
// IImageData reach the picture by casting the shared pointer to QtImageData.
#ifndef TOMEQT_QTIMAGEDATA_H
#define TOMEQT_QTIMAGEDATA_H

#include <string>

#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QString>

#include "IResourceManager.h"

namespace tomeqt {

class QtImageData : public tomecore::IImageData {
public:
    // Files whose picture is larger than this on a side are not loaded; thumbnails are far
    // smaller.
    static const int kMaxFileSide = 4096;

    explicit QtImageData(const QPixmap &aPicture) : fPicture(aPicture) {}

    // The picture of a file (UTF-8 path), its format guessed from the contents; a file that
    // cannot be loaded leaves the picture empty.
    explicit QtImageData(const std::string &aPath)
    {
        QImageReader reader(QString::fromUtf8(aPath.data(), static_cast<int>(aPath.size())));
        const QSize size = reader.size();
        if (size.isValid() && (size.width() > kMaxFileSide || size.height() > kMaxFileSide))
            return;
        const QImage image = reader.read();
        if (!image.isNull())
            fPicture = QPixmap::fromImage(image, Qt::AutoColor);
    }

    QPixmap getPixmap() const { return fPicture; }

private:
    QPixmap fPicture;
};

} // namespace tomeqt

#endif
