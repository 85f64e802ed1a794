#pragma once
// A picture of the image library as a QImage: the picture draws itself
// through an ImageDevice that writes into the QImage, so palettes, depths
// and bottom-up rows are the image library's business.
#include <QImage>
#include <string>

namespace vorn::image {
class CImage;
}  // namespace vorn::image

namespace vorn::desktop {

// The whole picture; a null image when it has no pixels.
QImage PictureToImage(const image::CImage& picture);
// Loads a picture file (type from its extension) with the image library;
// a null image when it cannot be read.
QImage LoadPicture(const std::string& path);

}  // namespace vorn::desktop
