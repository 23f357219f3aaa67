/*
 * Reads the launcher's embedded resources back through their ":/" paths and checks which entries
 * exist, how they are stored and what they hold. The expected names grow from two lists,
 * imageNames and modelNames: expectedPaths, styleSheetImages and addedPaths build on these, and
 * several _data slots turn the results into table rows. Contents are then compared with the files
 * on disk the bundle was built from, with header fields and pixel colours, or with the digests
 * compiled in beside it. QFile opens resource paths and disk paths alike, so contentOf serves both
 * sides of a comparison. The tests share no changing state.
 */
#include "core/install/bundledigests.h"
#include "core/app/constants.h"

#include "testenv.h"
#include "testfiles.h"
#include "vxrtune_facts.h"

#include <QColor>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QResource>
#include <QTranslator>
#include <QtEndian>

#include <algorithm>

// The embedded resource bundle, read back from the very object the
// launcher links (BUNDLE). The files the bundle was built from are named by
// the build: the images by VXRTUNE_SOURCE_DIR, the compiled catalogue by
// VXRTUNE_QM_FILE and the six tools by VXRTUNE_TOOL_FILES ("|"-separated).

#ifndef VXRTUNE_TOOL_FILES
#error "VXRTUNE_TOOL_FILES must name the six tools the bundle was built from"
#endif
#ifndef VXRTUNE_QM_FILE
#error "VXRTUNE_QM_FILE must name the compiled catalogue the bundle was built from"
#endif

namespace {

// The toolkit's own bundles are not ours: its reserved folder, and the two
// folders Qt Gui 5.15 registers beside it (the PDF writer's colour profile
// and metadata, the QGradient presets).
const QStringList toolkitFolders = {
    QStringLiteral("qt-project.org"),
    QStringLiteral("qpdf"),
    QStringLiteral("qgradient"),
};

bool isToolkitPath(const QString &path)
{
    for (const QString &folder : toolkitFolders) {
        const QString root = QStringLiteral(":/") + folder;
        // The slash is part of the prefix, so ":/qpdf" and ":/qpdf/x" match while an entry named
        // ":/qpdfx" would still be reported as ours.
        if (path == root || path.startsWith(root + QLatin1Char('/')))
            return true;
    }
    return false;
}

QString imagesDir()
{
    // Ends in a slash, so callers append a bare file name.
    return QStringLiteral(VXRTUNE_SOURCE_DIR "/resources/Images/");
}

// The list the other image lists derive from. Capitals count, as in MsgCLose, because resource
// names are case-sensitive. A name added here also needs its source file, an entry at twice the
// pixels and a new total in onlyTheListedPaths.
QStringList imageNames()
{
    return {
        QStringLiteral("CH_Main.png"),          QStringLiteral("Btn_Normal.png"),
        QStringLiteral("Btn_Focus.png"),        QStringLiteral("OptionMenu_Normal.bmp"),
        QStringLiteral("OptionMenu_Focus.bmp"), QStringLiteral("Min_Normal.bmp"),
        QStringLiteral("Min_Focus.bmp"),        QStringLiteral("close_normal.bmp"),
        QStringLiteral("close_focus.bmp"),      QStringLiteral("About_BG.bmp"),
        QStringLiteral("MsgCLose.bmp"),         QStringLiteral("MsgCLose_H.bmp"),
    };
}

// Taken from the facts header rather than from g_ModelList, which the tool tests use. A model that
// differs between the two therefore shows up as a failure.
const QStringList modelNames = {
    QStringLiteral(VXRTUNE_MODEL_1), QStringLiteral(VXRTUNE_MODEL_2),
    QStringLiteral(VXRTUNE_MODEL_3), QStringLiteral(VXRTUNE_MODEL_4),
    QStringLiteral(VXRTUNE_MODEL_5), QStringLiteral(VXRTUNE_MODEL_6),
};

// The nineteen paths of the bundle, spelled exactly as listed.
QStringList expectedPaths()
{
    // Twelve images, one catalogue and six tools make the nineteen.
    QStringList paths;
    for (const QString &name : imageNames())
        paths << QStringLiteral(":/Images/") + name;
    paths << QStringLiteral(":/QT_English.qm");
    for (const QString &model : modelNames)
        paths << QStringLiteral(":/exe/") + model + QStringLiteral(".exe");
    return paths;
}

// The style sheets' references, as written there: the three PNG images
// without their suffix, the BMP images with it.
QStringList styleSheetImages()
{
    QStringList references;
    for (const QString &name : imageNames()) {
        // ":/Images/CH_Main.png" becomes ":/Images/CH_Main", while ":/Images/MsgCLose.bmp" is kept
        // whole.
        const bool png = name.endsWith(QLatin1String(".png"));
        references << QStringLiteral(":/Images/") + (png ? name.chopped(4) : name);
    }
    return references;
}

// The name the toolkit's style sheet loader tries for twice the pixels:
// "@2x" before the last dot, or appended to a name without one.
QString atTwoX(const QString &reference)
{
    QString name = reference;
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    name.insert(dot > slash ? dot : name.size(), QStringLiteral("@2x"));
    return name;
}

// Entries beside the nineteen: every image at twice the pixels under the
// name its style sheet reference leads to, the window icon, and the
// toolkit's own Chinese catalogue.
QStringList addedPaths()
{
    // Twelve doubled images and the three entries below make fifteen, so the bundle holds
    // thirty-four files in all.
    QStringList paths;
    for (const QString &reference : styleSheetImages())
        paths << atTwoX(reference);
    paths << QStringLiteral(":/Images/AppIcon.png") << QStringLiteral(":/Images/AppIcon@2x.png")
          << QStringLiteral(":/translations/qtbase_zh_CN.qm");
    return paths;
}

QStringList suppliedTools()
{
    // The order of the parts is kept, and tools_data relies on it to pair each file with its model
    // by index.
    return QString::fromUtf8(VXRTUNE_TOOL_FILES).split(QLatin1Char('|'));
}

// Reads four bytes, lowest first, as BMP fields are laid out. The offset is not checked, so the
// caller must first make sure that the array reaches offset + 4. The pointer form also copes with
// fields that are not aligned, such as the one at offset 2.
quint32 le32(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

// The two-byte counterpart, under the same condition on the offset.
quint16 le16(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

// Highest byte first, the order PNG uses. The caller checks the length here as well.
quint32 be32(const QByteArray &bytes, int offset)
{
    return qFromBigEndian<quint32>(bytes.constData() + offset);
}

QString hexColour(QRgb rgb)
{
    // Alpha is dropped here, so backgrounds checks it separately. name() gives lower-case digits,
    // and the expected colours are written in capitals.
    return QColor(rgb).name().toUpper();
}

} // namespace

// Slots with a _data partner run once per row of its table, the others once. The class has no
// fields, so no test depends on an earlier one having run.
class TestBundle : public QObject
{
    Q_OBJECT

private slots:
    void onlyTheListedPaths();
    void rootLayout();

    void pngHeaders_data();
    void pngHeaders();
    void bmpHeaders_data();
    void bmpHeaders();
    void imagesLoad_data();
    void imagesLoad();
    void backgrounds_data();
    void backgrounds();
    void imagesEqualSourceFiles_data();
    void imagesEqualSourceFiles();
    void twiceThePixels_data();
    void twiceThePixels();
    void toolkitCatalogue();
    void namesWithoutSuffix_data();
    void namesWithoutSuffix();

    void storage_data();
    void storage();
    void compressedEntryReadsInFull();

    void suppliedToolsFollowModelList();
    void tools_data();
    void tools();

    void wrongCapitalsNameNoEntry_data();
    void wrongCapitalsNameNoEntry();

    void catalogueEqualsCompiledFile();
    void catalogueTranslates_data();
    void catalogueTranslates();
    void catalogueHasNoEntry_data();
    void catalogueHasNoEntry();
};

void TestBundle::onlyTheListedPaths()
{
    QStringList found;
    // Hidden and system entries are asked for as well, so that an unexpected one cannot escape the
    // listing, and the walk goes down through all folders.
    QDirIterator it(QStringLiteral(":/"), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (isToolkitPath(path))
            continue;
        found << path;
    }
    QStringList expected = expectedPaths();
    // Guards the expected list itself: a name added to or lost from its sources is noticed here,
    // before the bundle is blamed.
    QCOMPARE(expected.size(), 19);
    expected += addedPaths();

    // The differences are gathered in both directions before anything fails, so the message can
    // name the paths concerned and not just a wrong count.
    QStringList unexpected;
    for (const QString &path : found)
        if (!expected.contains(path))
            unexpected << path;
    QStringList missing;
    for (const QString &path : expected)
        if (!found.contains(path))
            missing << path;
    QVERIFY2(unexpected.isEmpty(),
             qPrintable(QStringLiteral("unexpected: ") + unexpected.join(QStringLiteral(", "))));
    QVERIFY2(missing.isEmpty(),
             qPrintable(QStringLiteral("missing: ") + missing.join(QStringLiteral(", "))));
    // With nothing unexpected and nothing missing, the sizes can still differ when one of the
    // lists holds a path twice.
    QCOMPARE(found.size(), expected.size());
}

void TestBundle::rootLayout()
{
    // Three folders and one file at the root; nothing below but files.
    QStringList root =
        QDir(QStringLiteral(":/"))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &folder : toolkitFolders)
        root.removeAll(folder);
    // Sorting by character code puts capitals ahead of small letters, which is why QT_English.qm
    // stands before exe in the expected list.
    std::sort(root.begin(), root.end());
    QVERIFY2(root.size() == 4, qPrintable(root.join(QStringLiteral(", "))));
    QCOMPARE(root, (QStringList{QStringLiteral("Images"), QStringLiteral("QT_English.qm"),
                                QStringLiteral("exe"), QStringLiteral("translations")}));
    QVERIFY(QFileInfo(QStringLiteral(":/Images")).isDir());
    QVERIFY(QFileInfo(QStringLiteral(":/exe")).isDir());
    QVERIFY(QFileInfo(QStringLiteral(":/QT_English.qm")).isFile());
    // onlyTheListedPaths looks at files only, so an empty stray folder would go unnoticed there;
    // here it fails.
    QCOMPARE(QDir(QStringLiteral(":/Images")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList());
    QCOMPARE(QDir(QStringLiteral(":/exe")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList());
}

void TestBundle::pngHeaders_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    QTest::newRow("CH_Main") << QStringLiteral(":/Images/CH_Main.png") << 1000 << 600;
    QTest::newRow("Btn_Normal") << QStringLiteral(":/Images/Btn_Normal.png") << 172 << 64;
    QTest::newRow("Btn_Focus") << QStringLiteral(":/Images/Btn_Focus.png") << 172 << 64;
}

void TestBundle::pngHeaders()
{
    QFETCH(QString, path);
    QFETCH(int, width);
    QFETCH(int, height);

    const QByteArray bytes = contentOf(path);
    // Eight bytes of signature, then the IHDR chunk: four of length, four of type, thirteen of
    // data and four of checksum, 33 in all. More must follow for the picture, and the reads below
    // go no further than offset 28.
    QVERIFY2(bytes.size() > 33, qPrintable(path + QStringLiteral(" is missing or too short")));
    // The escape \x89 ends at the P, which is not a hexadecimal digit, so the literal really is
    // eight bytes long.
    QCOMPARE(bytes.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    // The first chunk is IHDR, 13 bytes long.
    QCOMPARE(be32(bytes, 8), quint32(13));
    QCOMPARE(bytes.mid(12, 4), QByteArray("IHDR"));
    // The width fills bytes 16 to 19 and the height 20 to 23; a width of 1000 is stored as 00 00
    // 03 E8.
    QCOMPARE(be32(bytes, 16), quint32(width));
    QCOMPARE(be32(bytes, 20), quint32(height));
    // at() returns a plain char, which may be signed, so the byte is made unsigned before it is
    // widened to int.
    QCOMPARE(int(quint8(bytes.at(24))), 8); // bit depth
    QCOMPARE(int(quint8(bytes.at(25))), 6); // colour type: RGB with alpha
    QCOMPARE(int(quint8(bytes.at(26))), 0); // compression: deflate
    QCOMPARE(int(quint8(bytes.at(27))), 0); // filter method 0
    QCOMPARE(int(quint8(bytes.at(28))), 0); // not interlaced
}

void TestBundle::bmpHeaders_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // The size of the whole file, which is checked against the data, against the size field in the
    // header and against the space the pixel rows take.
    QTest::addColumn<int>("bytes");

    QTest::newRow("OptionMenu_Normal")
        << QStringLiteral(":/Images/OptionMenu_Normal.bmp") << 40 << 40 << 4856;
    QTest::newRow("OptionMenu_Focus")
        << QStringLiteral(":/Images/OptionMenu_Focus.bmp") << 40 << 40 << 4856;
    QTest::newRow("Min_Normal") << QStringLiteral(":/Images/Min_Normal.bmp") << 20 << 20 << 1256;
    QTest::newRow("Min_Focus") << QStringLiteral(":/Images/Min_Focus.bmp") << 20 << 20 << 1256;
    QTest::newRow("close_normal") << QStringLiteral(":/Images/close_normal.bmp") << 20 << 20
                                  << 1256;
    QTest::newRow("close_focus") << QStringLiteral(":/Images/close_focus.bmp") << 20 << 20 << 1256;
    QTest::newRow("About_BG") << QStringLiteral(":/Images/About_BG.bmp") << 348 << 204 << 213032;
    QTest::newRow("MsgCLose") << QStringLiteral(":/Images/MsgCLose.bmp") << 18 << 18 << 1064;
    QTest::newRow("MsgCLose_H") << QStringLiteral(":/Images/MsgCLose_H.bmp") << 18 << 18 << 1064;
}

void TestBundle::bmpHeaders()
{
    QFETCH(QString, path);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, bytes);

    const QByteArray data = contentOf(path);
    // 54 is the 14-byte file header plus the 40-byte info header, and it covers every field read
    // below.
    QVERIFY2(data.size() >= 54, qPrintable(path + QStringLiteral(" is missing or too short")));
    QCOMPARE(data.size(), bytes);

    // BITMAPFILEHEADER
    QCOMPARE(data.left(2), QByteArray("BM"));
    QCOMPARE(le32(data, 2), quint32(bytes)); // file size
    QCOMPARE(le32(data, 6), quint32(0));     // reserved
    QCOMPARE(le32(data, 10), quint32(54));   // pixels right after the headers

    // BITMAPINFOHEADER
    QCOMPARE(le32(data, 14), quint32(40));
    QCOMPARE(qint32(le32(data, 18)), qint32(width));
    // Compared as a signed number, because a negative height is how a BMP marks rows stored from
    // the top down.
    QCOMPARE(qint32(le32(data, 22)), qint32(height)); // positive: bottom-up rows
    QCOMPARE(le16(data, 26), quint16(1));             // planes
    QCOMPARE(le16(data, 28), quint16(24));            // bits per pixel
    QCOMPARE(le32(data, 30), quint32(0));             // BI_RGB, uncompressed
    // Each row is padded to a multiple of four bytes. A width of 18 needs 54 bytes, and (54 + 3) &
    // ~3 gives 56; a width of 20 needs 60, already a multiple, and stays at 60.
    const int stride = (width * 3 + 3) & ~3;
    // The format allows zero here for uncompressed pixels, so both zero and the exact size are
    // accepted.
    const quint32 imageSize = le32(data, 34);
    QVERIFY2(imageSize == 0 || imageSize == quint32(stride * height),
             qPrintable(QStringLiteral("biSizeImage %1").arg(imageSize)));
    QCOMPARE(le32(data, 46), quint32(0)); // no palette
    // The pixel rows fill the file, up to at most 3 bytes of padding at its
    // end (Windows painting programs round the file up to 4 bytes).
    const int slack = bytes - (54 + stride * height);
    // For the 18 by 18 images the rows take 56 * 18 = 1008 bytes, which with the headers makes
    // 1062; the file has 1064, leaving 2. A negative result would mean that pixel rows are cut
    // off.
    QVERIFY2(slack >= 0 && slack <= 3,
             qPrintable(QStringLiteral("%1 bytes beyond the pixel rows").arg(slack)));
}

void TestBundle::imagesLoad_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    // True for the three PNG images and false for the nine BMP ones.
    QTest::addColumn<bool>("alpha");

    QTest::newRow("CH_Main.png") << QStringLiteral(":/Images/CH_Main.png") << QSize(1000, 600)
                                 << true;
    QTest::newRow("Btn_Normal.png")
        << QStringLiteral(":/Images/Btn_Normal.png") << QSize(172, 64) << true;
    QTest::newRow("Btn_Focus.png")
        << QStringLiteral(":/Images/Btn_Focus.png") << QSize(172, 64) << true;
    QTest::newRow("OptionMenu_Normal.bmp")
        << QStringLiteral(":/Images/OptionMenu_Normal.bmp") << QSize(40, 40) << false;
    QTest::newRow("OptionMenu_Focus.bmp")
        << QStringLiteral(":/Images/OptionMenu_Focus.bmp") << QSize(40, 40) << false;
    QTest::newRow("Min_Normal.bmp")
        << QStringLiteral(":/Images/Min_Normal.bmp") << QSize(20, 20) << false;
    QTest::newRow("Min_Focus.bmp")
        << QStringLiteral(":/Images/Min_Focus.bmp") << QSize(20, 20) << false;
    QTest::newRow("close_normal.bmp")
        << QStringLiteral(":/Images/close_normal.bmp") << QSize(20, 20) << false;
    QTest::newRow("close_focus.bmp")
        << QStringLiteral(":/Images/close_focus.bmp") << QSize(20, 20) << false;
    QTest::newRow("About_BG.bmp") << QStringLiteral(":/Images/About_BG.bmp") << QSize(348, 204)
                                  << false;
    QTest::newRow("MsgCLose.bmp") << QStringLiteral(":/Images/MsgCLose.bmp") << QSize(18, 18)
                                  << false;
    QTest::newRow("MsgCLose_H.bmp")
        << QStringLiteral(":/Images/MsgCLose_H.bmp") << QSize(18, 18) << false;
}

void TestBundle::imagesLoad()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QFETCH(bool, alpha);

    const QImage image(path);
    // An image that is absent or cannot be decoded comes back null rather than raising an error,
    // so this has to be asked before the size.
    QVERIFY2(!image.isNull(), qPrintable(path + QStringLiteral(" does not load")));
    QCOMPARE(image.size(), size);
    // Tells whether the format has room for alpha, not whether some pixel is transparent.
    QCOMPARE(image.hasAlphaChannel(), alpha);
    // Loaded separately from the QImage, so both ways of opening the path are covered.
    QCOMPARE(QPixmap(path).size(), size);
}

void TestBundle::backgrounds_data()
{
    // Pixels whose colour the design fixes: the backgrounds of the small
    // buttons match the strip they sit on, so they need no transparency.
    QTest::addColumn<QString>("path");
    // A negative coordinate counts back from the far edge, so (-1, -1) is the bottom right pixel
    // whatever the size of the image.
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<QString>("colour");

    const QString mainStrip = QStringLiteral("#1E1E1E");
    const QString aboutStrip = QStringLiteral("#1A1A1A");
    const QStringList mainButtons = {
        QStringLiteral("OptionMenu_Normal"), QStringLiteral("OptionMenu_Focus"),
        QStringLiteral("Min_Normal"),        QStringLiteral("Min_Focus"),
        QStringLiteral("close_normal"),      QStringLiteral("close_focus"),
    };
    // The main window's small buttons are probed in both upper corners, which gives two rows for
    // each of the six images.
    for (const QString &name : mainButtons) {
        const QString path = QStringLiteral(":/Images/") + name + QStringLiteral(".bmp");
        QTest::newRow(qPrintable(name + QStringLiteral(" top left")))
            << path << QPoint(0, 0) << mainStrip;
        QTest::newRow(qPrintable(name + QStringLiteral(" top right")))
            << path << QPoint(-1, 0) << mainStrip;
    }
    // The dialog's close button is probed in two opposite corners, against the colour of the about
    // dialog's own strip.
    for (const QString &name : {QStringLiteral("MsgCLose"), QStringLiteral("MsgCLose_H")}) {
        const QString path = QStringLiteral(":/Images/") + name + QStringLiteral(".bmp");
        QTest::newRow(qPrintable(name + QStringLiteral(" top left")))
            << path << QPoint(0, 0) << aboutStrip;
        QTest::newRow(qPrintable(name + QStringLiteral(" bottom right")))
            << path << QPoint(-1, -1) << aboutStrip;
    }
    const QString about = QStringLiteral(":/Images/About_BG.bmp");
    QTest::newRow("About_BG outline top left")
        << about << QPoint(0, 0) << QStringLiteral("#B2633C");
    QTest::newRow("About_BG outline bottom right")
        << about << QPoint(-1, -1) << QStringLiteral("#B2633C");
    QTest::newRow("About_BG title strip") << about << QPoint(200, 1) << aboutStrip;
    QTest::newRow("About_BG body") << about << QPoint(300, 190) << QStringLiteral("#2E2E2E");
    const QString main = QStringLiteral(":/Images/CH_Main.png");
    QTest::newRow("CH_Main strip top left") << main << QPoint(0, 0) << mainStrip;
    // Row 44 at the right-hand edge, so together with the row above the strip's colour is pinned
    // at both sides of the picture.
    QTest::newRow("CH_Main strip row 44") << main << QPoint(-1, 44) << mainStrip;
}

void TestBundle::backgrounds()
{
    QFETCH(QString, path);
    QFETCH(QPoint, pixel);
    QFETCH(QString, colour);

    const QImage image(path);
    QVERIFY(!image.isNull());
    // Adding the size before taking the remainder turns -1 into the last index and leaves ordinary
    // coordinates alone. In an image 40 wide, -1 gives 39 % 40 = 39; in one 348 wide, 200 gives
    // 548 % 348 = 200.
    const QPoint at((pixel.x() + image.width()) % image.width(),
                    (pixel.y() + image.height()) % image.height());
    // Has to be checked apart from the colour, since hexColour would give the same text for a
    // transparent pixel.
    QCOMPARE(qAlpha(image.pixel(at)), 255);
    QCOMPARE(hexColour(image.pixel(at)), colour);
}

void TestBundle::imagesEqualSourceFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("source");

    // The name in the bundle and the name on disk are the same; only the folder in front differs.
    for (const QString &name : imageNames())
        QTest::newRow(qPrintable(name)) << QStringLiteral(":/Images/") + name << imagesDir() + name;
}

void TestBundle::imagesEqualSourceFiles()
{
    QFETCH(QString, path);
    QFETCH(QString, source);

    const QByteArray onDisk = contentOf(source);
    // contentOf returns nothing for a file it cannot read, so without this a missing source and a
    // missing entry would count as equal.
    QVERIFY2(!onDisk.isEmpty(), qPrintable(source + QStringLiteral(" is missing")));
    const QByteArray inBundle = contentOf(path);
    QCOMPARE(inBundle.size(), onDisk.size());
    // Compared inside QVERIFY2, so a failure prints the two paths and not their bytes.
    QVERIFY2(inBundle == onDisk, qPrintable(path + QStringLiteral(" differs from ") + source));
}

void TestBundle::namesWithoutSuffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");

    QTest::newRow("CH_Main") << QStringLiteral(":/Images/CH_Main") << QSize(1000, 600);
    QTest::newRow("Btn_Normal") << QStringLiteral(":/Images/Btn_Normal") << QSize(172, 64);
    QTest::newRow("Btn_Focus") << QStringLiteral(":/Images/Btn_Focus") << QSize(172, 64);
}

void TestBundle::namesWithoutSuffix()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);

    // No entry carries the bare name: the image reader appends the suffix.
    QVERIFY(!QFile::exists(name));

    const QImage image(name);
    QVERIFY2(!image.isNull(), qPrintable(name + QStringLiteral(" does not load as an image")));
    QCOMPARE(image.size(), size);
    // Compared with the image loaded by its full name, which shows that the bare name led to this
    // very entry and not to another one of the same size.
    QCOMPARE(image, QImage(name + QStringLiteral(".png")));

    const QPixmap pixmap(name);
    QVERIFY(!pixmap.isNull());
    QCOMPARE(pixmap.size(), size);
}

void TestBundle::storage_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("compressed");

    // Just the nine BMP images are expected to be compressed. The PNG images, the catalogue and
    // the tools must be stored as they are. The entries of addedPaths are not covered here.
    for (const QString &path : expectedPaths())
        QTest::newRow(qPrintable(path)) << path << path.endsWith(QStringLiteral(".bmp"));
}

void TestBundle::storage()
{
    QFETCH(QString, path);
    QFETCH(bool, compressed);

    // QResource shows an entry as it is stored, while QFile hands out its unpacked content. The
    // test needs both views to compare the two sizes.
    const QResource resource(path);
    QVERIFY2(resource.isValid(), qPrintable(path + QStringLiteral(" is not in the bundle")));
    // By name, so that a failure shows both sides.
#if QT_VERSION >= QT_VERSION_CHECK(5, 13, 0)
    const QResource::Compression algorithm = resource.compressionAlgorithm();
    // An algorithm other than these two is reported by its number, and fails whichever way the row
    // expects the entry to be stored.
    const QString stored = algorithm == QResource::NoCompression ? QStringLiteral("uncompressed")
                           : algorithm == QResource::ZlibCompression
                               ? QStringLiteral("zlib")
                               : QStringLiteral("other (%1)").arg(int(algorithm));
#else
    // Before Qt 5.13 a resource tells only whether it is compressed, and zlib was then the only
    // kind there was.
    const QString stored =
        resource.isCompressed() ? QStringLiteral("zlib") : QStringLiteral("uncompressed");
#endif
    QCOMPARE(stored, compressed ? QStringLiteral("zlib") : QStringLiteral("uncompressed"));
    if (!compressed) {
        // Served straight from the executable's image, at its full size.
        QCOMPARE(resource.size(), QFileInfo(path).size());
        // A pointer into the stored bytes, which for an uncompressed entry are the file's content
        // itself.
        QVERIFY(resource.data() != nullptr);
    } else {
        // Stored compressed: at least 70 per cent smaller than the file.
        const qint64 fullSize = contentOf(path).size();
        // Kept in whole numbers: stored * 10 <= full * 3 means at most three tenths. For
        // About_BG.bmp, with 213032 bytes, the stored form may take up to 63909.
        QVERIFY2(resource.size() * 10 <= fullSize * 3,
                 qPrintable(QStringLiteral("%1 stored %2 of %3 bytes")
                                .arg(path)
                                .arg(resource.size())
                                .arg(fullSize)));
    }
}

void TestBundle::compressedEntryReadsInFull()
{
    const QString path = QStringLiteral(":/Images/About_BG.bmp");
    const QString source = imagesDir() + QStringLiteral("About_BG.bmp");
    QVERIFY(QFileInfo::exists(source));

    QFile file(path);
    // Opening through QFile is what unpacks the entry, so this test covers the reading and storage
    // covers the form it is kept in.
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes.size(), 213032);
    QCOMPARE(qint64(bytes.size()), QFileInfo(source).size());
    // The file object must report the unpacked length, not the smaller number of bytes stored.
    QCOMPARE(file.size(), qint64(bytes.size()));
    QVERIFY(bytes == contentOf(source));
}

void TestBundle::suppliedToolsFollowModelList()
{
    const QStringList tools = suppliedTools();
    QCOMPARE(tools.size(), 6);
    QStringList baseNames;
    // Only the last part of each path is compared, as the folders depend on where the tools were
    // built or supplied from.
    for (const QString &tool : tools)
        baseNames << QFileInfo(tool).fileName();
    QStringList expected;
    // The lists are compared in order, not as sets: tools_data pairs model i with file i, and a
    // swapped pair would otherwise check a tool against the wrong file.
    for (const QString &model : g_ModelList)
        expected << model + QStringLiteral(".exe");
    QCOMPARE(baseNames, expected);
}

void TestBundle::tools_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("supplied");

    const QStringList tools = suppliedTools();
    for (int i = 0; i < g_ModelList.size(); ++i) {
        const QString model = g_ModelList.at(i);
        // value(i) gives an empty string when fewer tools than models were named, so that row
        // fails at the existence check in tools and nothing is read past the end of the list.
        QTest::newRow(qPrintable(model))
            << QStringLiteral(":/exe/") + model + QStringLiteral(".exe") << tools.value(i);
    }
}

void TestBundle::tools()
{
    QFETCH(QString, path);
    QFETCH(QString, supplied);

    QVERIFY2(QFileInfo::exists(supplied), qPrintable(supplied + QStringLiteral(" is missing")));
    QFile embedded(path);
    QFile original(supplied);
    QVERIFY2(embedded.open(QIODevice::ReadOnly),
             qPrintable(path + QStringLiteral(" does not open")));
    QVERIFY(original.open(QIODevice::ReadOnly));
    // Compared before any content, so that a tool cut short is reported by its size at once.
    QCOMPARE(embedded.size(), original.size());

    // Byte for byte, in pieces: the real tools weigh about 18 MB each.
    qint64 offset = 0;
    while (!original.atEnd()) {
        // Pieces of 1048576 bytes, taken from both files in step, keep no more than two pieces in
        // memory at a time.
        const QByteArray a = original.read(1 << 20);
        const QByteArray b = embedded.read(1 << 20);
        if (a != b)
            QFAIL(qPrintable(QStringLiteral("%1 differs from %2 in the MiB at offset %3")
                                 .arg(path, supplied)
                                 .arg(offset)));
        // Advanced only after the pieces were found equal, so a failure names the start of the
        // piece that differs: 0 for the first, 1048576 for the second.
        offset += a.size();
    }
    // The loop ends with the supplied file; this makes sure that the entry ends there too.
    QVERIFY(embedded.atEnd());
    QCOMPARE(offset, original.size());

    const QString digest = md5OfFile(path);
    // An MD5 digest is 16 bytes, or 32 hexadecimal digits. An unreadable file gives an empty
    // digest, and two empty ones would pass the comparison that follows.
    QCOMPARE(digest.size(), 32);
    QCOMPARE(digest, md5OfFile(supplied));
    // The digest the build compiled in beside the bundle is the entry's own,
    // so a click can compare its copy against it alone.
    QCOMPARE(BundleDigests::of(path), digest);
}

void TestBundle::wrongCapitalsNameNoEntry_data()
{
    // Each path differs from a real entry in its capitals alone. Spelled like this it could still
    // open from a folder on a file system that ignores case, but not from the bundle.
    QTest::addColumn<QString>("path");

    QTest::newRow("Msgclose") << QStringLiteral(":/Images/Msgclose.bmp");
    QTest::newRow("MsgClose") << QStringLiteral(":/Images/MsgClose.bmp");
    QTest::newRow("MsgClose_H") << QStringLiteral(":/Images/MsgClose_H.bmp");
    QTest::newRow("images folder") << QStringLiteral(":/images/About_BG.bmp");
    QTest::newRow("Close_Normal") << QStringLiteral(":/Images/Close_Normal.bmp");
    QTest::newRow("min_normal") << QStringLiteral(":/Images/min_normal.bmp");
    QTest::newRow("ch_main.png") << QStringLiteral(":/Images/ch_main.png");
    QTest::newRow("BMP suffix") << QStringLiteral(":/Images/About_BG.BMP");
    QTest::newRow("qt_english.qm") << QStringLiteral(":/qt_english.qm");
    QTest::newRow("Exe folder") << QStringLiteral(":/Exe/" VXRTUNE_MODEL_4 ".exe");
    // This row needs a model name with at least one capital letter; otherwise the path would be
    // that of the real entry.
    QTest::newRow("model in lower case") << QStringLiteral(":/exe/")
                                                + QStringLiteral(VXRTUNE_MODEL_4).toLower()
                                                + QStringLiteral(".exe");
}

void TestBundle::wrongCapitalsNameNoEntry()
{
    QFETCH(QString, path);

    // Asked in three ways, as a file name, as a resource and by opening it, and each has to say
    // no.
    QVERIFY(!QFile::exists(path));
    QVERIFY(!QResource(path).isValid());
    QFile file(path);
    QVERIFY(!file.open(QIODevice::ReadOnly));
}

void TestBundle::catalogueEqualsCompiledFile()
{
    const QByteArray compiled = contentOf(QStringLiteral(VXRTUNE_QM_FILE));
    QVERIFY2(!compiled.isEmpty(), VXRTUNE_QM_FILE " is missing");
    QCOMPARE(contentOf(QStringLiteral(":/QT_English.qm")), compiled);

    // The translator is queried directly and not installed, so the application's own texts stay as
    // they are.
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/QT_English.qm")));
    // A catalogue can load and still hold no messages, so a successful load is not enough.
    QVERIFY(!translator.isEmpty());
#if QT_VERSION >= QT_VERSION_CHECK(5, 15, 0)
    // Built from a translation source whose target language is English.
    QVERIFY2(translator.language().startsWith(QStringLiteral("en")),
             qPrintable(translator.language()));
#endif
}

void TestBundle::catalogueTranslates_data()
{
    // Contexts are kept as byte arrays because translate takes plain C strings. A context is the
    // class a message belongs to, and the same source text may stand in several, as 关于 does here.
    QTest::addColumn<QByteArray>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("english");

    QTest::newRow("AboutDlg 关于")
        << QByteArray("AboutDlg") << QStringLiteral("关于") << QStringLiteral("About");
    QTest::newRow("AboutDlg 软件版本：") << QByteArray("AboutDlg") << QStringLiteral("软件版本：")
                                         << QStringLiteral("SoftWare Version:");
    // This row runs the other way round from the rest: the source text is English and the
    // catalogue for English answers with Chinese.
    QTest::newRow("MainWindow English")
        << QByteArray("MainWindow") << QStringLiteral("English") << QStringLiteral("中文");
    QTest::newRow("MainWindow 关于")
        << QByteArray("MainWindow") << QStringLiteral("关于") << QStringLiteral("About");
    QTest::newRow("MainWindow 请稍后...") << QByteArray("MainWindow") << QStringLiteral("请稍后...")
                                          << QStringLiteral("Please wait...");
    QTest::newRow("MainWindow 运行失败")
        << QByteArray("MainWindow") << QStringLiteral("运行失败") << QStringLiteral("Run failed");
    QTest::newRow("MainWindow 错误")
        << QByteArray("MainWindow") << QStringLiteral("错误") << QStringLiteral("Error");
    // Stands in the error box's details until the report is ready.
    QTest::newRow("DiagnosticReport 正在收集诊断报告……")
        << QByteArray("DiagnosticReport") << QStringLiteral("正在收集诊断报告……")
        << QStringLiteral("Gathering the diagnostic report...");
}

void TestBundle::catalogueTranslates()
{
    QFETCH(QByteArray, context);
    QFETCH(QString, source);
    QFETCH(QString, english);

    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/QT_English.qm")));
    // Source texts are looked up by their UTF-8 bytes. The temporary array from toUtf8 lives until
    // the call is over, so the pointer into it stays valid for the lookup.
    QCOMPARE(translator.translate(context.constData(), source.toUtf8().constData()), english);
}

void TestBundle::catalogueHasNoEntry_data()
{
    QTest::addColumn<QByteArray>("context");
    QTest::addColumn<QString>("source");

    // Two contexts times two texts give four rows; the three added below the loop bring the table
    // to seven.
    for (const char *context : {"MainWindow", "AboutDlg"}) {
        QTest::newRow(qPrintable(QString::fromLatin1(context) + QStringLiteral(" 请选择机型")))
            << QByteArray(context) << QStringLiteral("请选择机型");
        QTest::newRow(
            qPrintable(QString::fromLatin1(context) + QStringLiteral(" Please select model")))
            << QByteArray(context) << QStringLiteral("Please select model");
    }
    // Messages exist only in their own context.
    QTest::newRow("AboutDlg English") << QByteArray("AboutDlg") << QStringLiteral("English");
    // 错误 and English have entries under MainWindow, and 软件版本： has one under AboutDlg, as
    // catalogueTranslates_data lists. Each is asked for here under the other context.
    QTest::newRow("AboutDlg 错误") << QByteArray("AboutDlg") << QStringLiteral("错误");
    QTest::newRow("MainWindow 软件版本：")
        << QByteArray("MainWindow") << QStringLiteral("软件版本：");
}

void TestBundle::catalogueHasNoEntry()
{
    QFETCH(QByteArray, context);
    QFETCH(QString, source);

    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/QT_English.qm")));
    // A text without an entry gives an empty string. In that case tr() falls back to the source
    // text, so such messages appear just as they are written in the code.
    const QString translated =
        translator.translate(context.constData(), source.toUtf8().constData());
    QVERIFY2(translated.isEmpty(),
             qPrintable(QStringLiteral("unexpected translation: ") + translated));
}

void TestBundle::twiceThePixels_data()
{
    QTest::addColumn<QString>("reference");
    // The prefix ":/Images/" is nine characters long, so the row is named after the image alone,
    // such as CH_Main or About_BG.bmp.
    for (const QString &reference : styleSheetImages())
        QTest::newRow(qPrintable(reference.mid(9))) << reference;
}

// Each reference of the style sheets leads the toolkit to an entry with the
// same picture at twice the pixels: a missing or misnamed one leaves a
// scaled screen with the enlarged 1x image.
void TestBundle::twiceThePixels()
{
    QFETCH(QString, reference);
    const QImage single(reference);
    QVERIFY(!single.isNull());
    const QString name = atTwoX(reference);
    QVERIFY2(QFile::exists(name), qPrintable(name));
    const QImage twice(name);
    QVERIFY2(!twice.isNull(), qPrintable(name));
    // size() counts pixels, so 172 by 64 has to become 344 by 128.
    QCOMPARE(twice.size(), single.size() * 2);
    // The pixel comparison below leaves alpha out, so a 2x image saved without its alpha channel
    // has to be caught here.
    QCOMPARE(twice.hasAlphaChannel(), single.hasAlphaChannel());
    // The same picture: the 2x image, halved by averaging, is close to the 1x.
    const QImage halved =
        twice.scaled(single.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Adds up over all pixels how far red, green and blue lie apart. The scaled copy has exactly
    // the size of the 1x image, so one pair of coordinates serves both.
    qint64 difference = 0;
    for (int y = 0; y < single.height(); ++y) {
        for (int x = 0; x < single.width(); ++x) {
            const QRgb a = single.pixel(x, y);
            const QRgb b = halved.pixel(x, y);
            difference +=
                qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
        }
    }
    // The average per colour channel, on a scale of 0 to 255. For the 1000 by 600 image the sum is
    // divided by 1800000, so it has to stay below 21600000. The margin leaves room for finer
    // edges, while a different picture should go well beyond it.
    const double mean = double(difference) / (3.0 * single.width() * single.height());
    QVERIFY2(mean < 12.0, qPrintable(QStringLiteral("mean difference %1").arg(mean)));
}

void TestBundle::toolkitCatalogue()
{
    // The toolkit's own catalogue: the standard buttons' texts in Chinese.
    QTranslator translator;
    // Loaded by its full resource path and asked on its own, so the answer can only come from this
    // entry and not from a translation installed on the machine.
    QVERIFY(translator.load(QStringLiteral(":/translations/qtbase_zh_CN.qm")));
    QCOMPARE(translator.translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
}

// The class is defined in this source file, so the moc output included below is needed for the
// program to link.
VXRTUNE_TEST_MAIN(TestBundle)

#include "tst_bundle.moc"
