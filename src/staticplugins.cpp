// Built-in plug-ins of a statically linked toolkit.
//
// With Qt linked statically nothing is loaded from disk: every plug-in the
// program uses is registered here during static initialisation, before main
// runs, and main closes the toolkit's plug-in folders (PluginFolders). The order is the program's list: the Windows platform integration
// first, then the image-format readers for ICNS, ICO/CUR, TGA, TIFF, WBMP
// and WebP. None of them is called by the program itself; the platform
// integration is what lets a window appear at all, the readers only widen
// what QImageReader accepts.
//
// qtbase ships the platform integration and the ICO reader; the other five
// readers belong to the qtimageformats module. The build defines
// VXRTUNE_QT_PLUGIN_<class> for each plug-in library it links (see the top
// CMakeLists.txt), so a qtbase-only toolkit registers the two it has.
//
// This unit is compiled only when VXRTUNE_STATIC_QT is defined; a shared
// toolkit finds its plug-ins by itself.

#include <QtPlugin>

#if defined(VXRTUNE_STATIC_QT)

#if defined(VXRTUNE_QT_PLUGIN_QWindowsIntegrationPlugin)
Q_IMPORT_PLUGIN(QWindowsIntegrationPlugin)
#endif
#if defined(VXRTUNE_QT_PLUGIN_QICNSPlugin)
Q_IMPORT_PLUGIN(QICNSPlugin)
#endif
#if defined(VXRTUNE_QT_PLUGIN_QICOPlugin)
Q_IMPORT_PLUGIN(QICOPlugin)
#endif
#if defined(VXRTUNE_QT_PLUGIN_QTgaPlugin)
Q_IMPORT_PLUGIN(QTgaPlugin)
#endif
#if defined(VXRTUNE_QT_PLUGIN_QTiffPlugin)
Q_IMPORT_PLUGIN(QTiffPlugin)
#endif
#if defined(VXRTUNE_QT_PLUGIN_QWbmpPlugin)
Q_IMPORT_PLUGIN(QWbmpPlugin)
#endif
#if defined(VXRTUNE_QT_PLUGIN_QWebpPlugin)
Q_IMPORT_PLUGIN(QWebpPlugin)
#endif

#endif // VXRTUNE_STATIC_QT
