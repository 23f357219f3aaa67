"""The release without an installation: the portable zip's launcher and the
relink kit, linked again against the cached toolkit."""

import glob
import os
import zipfile


from ..checks import require
from .release_base import PORTABLE_WIN, quiet


class UnpackedSteps:
    def check_portable(self):
        folder = self.wine.unix_path(PORTABLE_WIN)
        os.makedirs(folder, exist_ok=True)
        with zipfile.ZipFile(self.portable) as z:
            for member in z.infolist():
                if not member.is_dir():
                    with open(os.path.join(folder, os.path.basename(member.filename)), 'wb') as f:
                        f.write(z.read(member))
        self.check('the portable zip unpacks into "%s"' % PORTABLE_WIN, lambda: require(
            os.path.isfile(os.path.join(folder, 'VXRTUNE.exe'))))
        self.launch_and_click('portable from "%s"' % PORTABLE_WIN, PORTABLE_WIN + '\\VXRTUNE.exe')

    # -- 9. relink --------------------------------------------------------------------

    def check_relink(self):
        unpacked = os.path.join(self.work, 'relink')
        with zipfile.ZipFile(self.relink) as z:
            z.extractall(unpacked)
        kit = os.path.dirname(glob.glob(os.path.join(unpacked, '**', 'relink.sh'),
                                        recursive=True)[0])
        built = os.path.join(self.work, 'relink-build')
        quiet(['sh', os.path.join(kit, 'relink.sh'), self.qt_prefix, built],
              self.log('relink.log'))
        exe = os.path.join(built, 'VXRTUNE.exe')
        self.check('relink.sh links VXRTUNE.exe against the cached toolkit', lambda: require(
            os.path.isfile(exe), 'log %s' % self.log('relink.log')))
        if os.path.isfile(exe):
            self.report.info('relinked: %d bytes' % os.path.getsize(exe))
            self.launch_and_click('relinked', self.wine.windows_path(exe))
