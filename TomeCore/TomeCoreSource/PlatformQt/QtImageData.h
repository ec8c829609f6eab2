// A picture carried through the image caches to the page list. Holders of an IImageData
// reach the picture by casting the shared pointer to QtImageData. A QPixmap belongs to the
// UI thread: make and read these there.
#ifndef TOMEQT_QTIMAGEDATA_H
#define TOMEQT_QTIMAGEDATA_H

#include <string>

#include <QPixmap>
#include <QString>

#include "IResourceManager.h"

namespace tomeqt {

class QtImageData : public tomecore::IImageData {
public:
    explicit QtImageData(const QPixmap &aPixmap) : fPixmap(aPixmap) {}
    // Loads a UTF-8 path, format guessed from the file; a file that cannot be read leaves
    // the picture empty.
    explicit QtImageData(const std::string &aPath)
    {
        fPixmap.load(QString::fromUtf8(aPath.data(), static_cast<int>(aPath.size())), nullptr, Qt::AutoColor);
    }
    QPixmap getPixmap() const { return fPixmap; }

private:
    QPixmap fPixmap;
};

}  // namespace tomeqt

#endif
