// Draws the launcher's bundled artwork: the twelve images under
// resources/Images, each once more at twice the pixels as <name>@2x.<ext>
// for high-DPI screens, the window icon Images/AppIcon.png (with its @2x),
// the application icon resources/VXRTUNE.ico and the picture of the setup
// program's welcome and finish pages, resources/SetupWelcome.bmp.
//
// Usage: vxrtune_imagegen <images-dir> <icon-file> <setup-picture>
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
#include "setuppicture.h"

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

// Logs one written file. It counts as written when the writer succeeded and,
// for formats whose size follows from the picture's (expectedSize >= 0), the
// file has that size.
bool logWritten(bool ok, const QString &path, const QImage &image, qint64 expectedSize,
                QTextStream &log)
{
    const qint64 size = QFileInfo(path).size();
    ok = ok && (expectedSize < 0 || size == expectedSize);
    log << (ok ? "wrote " : "FAILED ") << path << " (" << image.width() << "x" << image.height()
        << ", " << size << " bytes)\n";
    return ok;
}

bool writeArtwork(const Artwork &art, int scale, const QDir &dir, QTextStream &log)
{
    const QImage image = art.draw(scale);
    const QString path = dir.filePath(scaledName(art.fileName, scale));
    if (art.format == Format::Png)
        return logWritten(writePngRgba(image, path), path, image, -1, log);
    return logWritten(writeBmp24(image, path), path, image,
                      bmp24FileSize(image.width(), image.height()), log);
}

bool writeIcon(const QString &path, QTextStream &log)
{
    const QImage icon = applicationIcon();
    // Directory (6) and one entry (16) precede the image data.
    return logWritten(writeIco32(icon, path), path, icon,
                      22 + ico32ImageSize(icon.width(), icon.height()), log);
}

// The setup program's picture: one size only, a bitmap like the dialogs'.
bool writeSetupPicture(const QString &path, QTextStream &log)
{
    const QImage picture = setupWelcomePicture();
    return logWritten(writeBmp24(picture, path), path, picture,
                      bmp24FileSize(picture.width(), picture.height()), log);
}

} // namespace

int main(int argc, char *argv[])
{
    // A GUI application object gives QPainter its full setup; run with
    // QT_QPA_PLATFORM=offscreen where there is no display.
    QGuiApplication app(argc, argv);
    QTextStream log(stdout);

    const QStringList args = app.arguments();
    if (args.size() != 4) {
        QTextStream(stderr) << "usage: vxrtune_imagegen <images-dir> <icon-file> <setup-picture>\n";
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
    ok = writeSetupPicture(args.at(3), log) && ok;
    return ok ? 0 : 1;
}
