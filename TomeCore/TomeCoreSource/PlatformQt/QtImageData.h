// A picture carried through the image caches to the page list. Holders of an IImageData
// reach the picture by casting the shared pointer to QtImageData. Thumbnails are made and
// stored on the loader and disk-writer threads: the platforms the program runs on
// (xcb, offscreen) draw pixmaps on any thread.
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

    explicit QtImageData(const QPixmap &aPixmap) : fPixmap(aPixmap) {}
    // Loads a UTF-8 path, format guessed from the file; a file that cannot be read leaves
    // the picture empty.
    explicit QtImageData(const std::string &aPath)
    {
        QImageReader reader(QString::fromUtf8(aPath.data(), static_cast<int>(aPath.size())));
        const QSize size = reader.size();
        if (size.isValid() && (size.width() > kMaxFileSide || size.height() > kMaxFileSide))
            return;
        const QImage image = reader.read();
        if (!image.isNull())
            fPixmap = QPixmap::fromImage(image, Qt::AutoColor);
    }
    QPixmap getPixmap() const { return fPixmap; }

private:
    QPixmap fPixmap;
};

}  // namespace tomeqt

#endif
