// Draws the launcher's bundled artwork: the twelve images under
// resources/Images, each once more at twice the pixels as <name>@2x.<ext>
// for high-DPI screens, the window icon Images/AppIcon.png (with its @2x),
// and the application icon resources/VXRTUNE.ico.
//
// Usage: vxrtune_imagegen <images-dir> <icon-file>
//
// Everything is drawn from code with fixed inputs, so running it again gives
// byte-identical files. Run it through tools/imagegen/regenerate.sh.

#include "aboutbackground.h"
#include "appicon.h"
#include "bmpfile.h"
#include "colours.h"
#include "glyphs.h"
#include "icofile.h"
#include "mainbackground.h"
#include "modelbuttons.h"
#include "pngfile.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QTextStream>

#include <functional>
#include <vector>

namespace {

enum class Format { Png, Bmp };

struct Artwork
{
    const char *fileName; // exact spelling matters: resource paths are case-sensitive
    Format format;
    std::function<QImage(int scale)> draw;
};

std::vector<Artwork> artworks()
{
    using namespace Palette;
    return {
        {"CH_Main.png", Format::Png, mainBackground},
        {"Btn_Normal.png", Format::Png, modelButtonNormal},
        {"Btn_Focus.png", Format::Png, modelButtonFocus},
        {"OptionMenu_Normal.bmp", Format::Bmp,
         [](int s) { return menuGlyph(MenuBars, MainStrip, false, s); }},
        {"OptionMenu_Focus.bmp", Format::Bmp,
         [](int s) { return menuGlyph(MenuBarsHot, MainStrip, true, s); }},
        {"Min_Normal.bmp", Format::Bmp, [](int s) { return minimiseGlyph(MinBar, MainStrip, s); }},
        {"Min_Focus.bmp", Format::Bmp,
         [](int s) { return minimiseGlyph(MinBarHot, MainStrip, s); }},
        {"close_normal.bmp", Format::Bmp, [](int s) { return windowCloseGlyph(CloseCross, s); }},
        {"close_focus.bmp", Format::Bmp, [](int s) { return windowCloseGlyph(CloseCrossHot, s); }},
        {"About_BG.bmp", Format::Bmp, aboutBackground},
        {"MsgCLose.bmp", Format::Bmp, [](int s) { return dialogCloseGlyph(DialogCross, s); }},
        {"MsgCLose_H.bmp", Format::Bmp, [](int s) { return dialogCloseGlyph(DialogCrossHot, s); }},
        {"AppIcon.png", Format::Png, applicationIcon},
    };
}

// "name.ext" at scale 1, "name@2x.ext" at scale 2: the toolkit's own
// naming, which it looks for when a screen's scale asks for more pixels.
QString scaledName(const char *fileName, int scale)
{
    QString name = QString::fromLatin1(fileName);
    if (scale > 1)
        name.insert(name.lastIndexOf(QLatin1Char('.')), QStringLiteral("@%1x").arg(scale));
    return name;
}

// Writes one image and checks that a BMP came out at the size readers expect.
bool writeArtwork(const Artwork &art, int scale, const QDir &dir, QTextStream &log)
{
    const QImage image = art.draw(scale);
    const QString path = dir.filePath(scaledName(art.fileName, scale));
    bool ok = art.format == Format::Png ? writePngRgba(image, path) : writeBmp24(image, path);
    const qint64 size = QFileInfo(path).size();
    if (ok && art.format == Format::Bmp)
        ok = size == bmp24FileSize(image.width(), image.height());
    log << (ok ? "wrote " : "FAILED ") << path << " (" << image.width() << "x" << image.height()
        << ", " << size << " bytes)\n";
    return ok;
}

bool writeIcon(const QString &path, QTextStream &log)
{
    const QImage icon = applicationIcon();
    bool ok = writeIco32(icon, path);
    const qint64 size = QFileInfo(path).size();
    // Directory (6) and one entry (16) precede the image data.
    ok = ok && size == 22 + ico32ImageSize(icon.width(), icon.height());
    log << (ok ? "wrote " : "FAILED ") << path << " (" << icon.width() << "x" << icon.height()
        << ", " << size << " bytes)\n";
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    // A GUI application object gives QPainter its full setup; run with
    // QT_QPA_PLATFORM=offscreen where there is no display.
    QGuiApplication app(argc, argv);
    QTextStream log(stdout);

    const QStringList args = app.arguments();
    if (args.size() != 3) {
        QTextStream(stderr) << "usage: vxrtune_imagegen <images-dir> <icon-file>\n";
        return 2;
    }

    QDir imagesDir(args.at(1));
    if (!imagesDir.mkpath(QStringLiteral("."))) {
        QTextStream(stderr) << "cannot create " << args.at(1) << "\n";
        return 1;
    }

    bool ok = true;
    for (const Artwork &art : artworks()) {
        for (int scale : {1, 2})
            ok = writeArtwork(art, scale, imagesDir, log) && ok;
    }
    ok = writeIcon(args.at(2), log) && ok;
    return ok ? 0 : 1;
}
