"""Where things are in the launcher's windows, in window coordinates at 1x.

The rectangles of the designed widgets come from the forms themselves
(src/gui/*.ui), so a widget moved in the designer moves here too; the model
buttons are made in code, and their rule is written here once. Every check,
probe table and tool that aims at a widget takes it from this module.
"""

import os
import xml.etree.ElementTree as ElementTree

from .paths import SOURCE

FORMS = os.path.join(SOURCE, 'src', 'gui')

TITLE = 'VXRTUNE'
BUTTON_SIZE = (172, 64)
# A spot of plain background, away from every widget.
BACKGROUND_SPOT = (200, 200)
# A spot of the title strip and its colour: there once the window is painted.
STRIP_SPOT = (300, 20)
TITLE_STRIP = (0x1E, 0x1E, 0x1E)
# Where the pointer rests when it must hover nothing (outside the window).
POINTER_PARK = (1250, 780)
SCREEN = (1280, 800)


def form_rects(form):
    """{object name: (x, y, width, height)} of every widget with a geometry."""
    rects = {}
    for widget in ElementTree.parse(os.path.join(FORMS, form)).iter('widget'):
        rect = widget.find("property[@name='geometry']/rect")
        if rect is not None:
            rects[widget.get('name')] = tuple(int(rect.find(k).text)
                                              for k in ('x', 'y', 'width', 'height'))
    return rects


_MAIN = form_rects('mainwindow.ui')
_ABOUT = form_rects('aboutdlg.ui')

WINDOW = _MAIN['MainWindow'][2:]
OPTIONS = _MAIN['QBtn_about']
MINIMISE = _MAIN['QBtn_mini']
CLOSE = _MAIN['QBtn_Close']
WAITING_LABEL = _MAIN['label_waiting']
HEADING_CN = _MAIN['label_selectMAC']
HEADING_EN = _MAIN['label_EN_SelectModel']
ABOUT = _ABOUT['AboutDlg'][2:]
ABOUT_CLOSE = _ABOUT['QB_CloseDlg']


def button_rect(index):
    """The model button at index: two rows of three, as the window lays them out."""
    return (100 + 310 * (index % 3), 420 if index < 3 else 495) + BUTTON_SIZE


def centre(rect):
    x, y, w, h = rect
    return x + w // 2, y + h // 2


def task_bar_area(screen, dpi):
    """The free area (x, y, width, height) of a screen with a task bar along
    its foot, 40 px high at 96 dpi and growing with the scale, as on Windows."""
    width, height = screen
    return (0, 0, width, height - round(40 * dpi / 96))
