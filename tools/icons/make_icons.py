#!/usr/bin/env python3
"""Writes the application's own pictures as SVG files into app/shell/resources/images.

Each picture is a glyph drawn in a 24-unit box, on a disc or plain, in the house colours.
Run it after changing a glyph and commit what it writes; the application loads the SVG
files through Qt's SVG image plugin (a name "x.png" without a file of its own reads "x.svg").
"""
import os
import sys

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'app', 'shell', 'resources', 'images')
BLUE, DARK, WHITE, GREY, RED, GREEN = '#1596FB', '#0B5FA8', '#FFFFFF', '#8A94A6', '#E53935', '#2E9D4A'
# The one title-bar colour: white bold titles on it keep a contrast above 4.5:1.
BAR = '#1273C4'
INK = '#1F2A37'
FONT = "font-family=\"DejaVu Sans, WenQuanYi Micro Hei, sans-serif\" font-weight=\"bold\""


def stroke(d, c=WHITE, w=2.2):
    return f'<path d="{d}" fill="none" stroke="{c}" stroke-width="{w}" stroke-linecap="round" stroke-linejoin="round"/>'


def fill(d, c=WHITE):
    return f'<path d="{d}" fill="{c}"/>'


def text(t, c=WHITE, size=9, y=15.2):
    return f'<text x="12" y="{y}" text-anchor="middle" font-size="{size}" {FONT} fill="{c}">{t}</text>'


# Glyphs: functions of the ink colour.
G = {
    'plus': lambda c: fill('M11 5h2v6h6v2h-6v6h-2v-6H5v-2h6z', c),
    'minus': lambda c: fill('M5 11h14v2H5z', c),
    'back': lambda c: stroke('M15 4.5L7.5 12L15 19.5', c, 2.6),
    'up': lambda c: fill('M12 6l6 8H6z', c),
    'down': lambda c: fill('M12 18l6-8H6z', c),
    'left': lambda c: fill('M6 12l8-6v12z', c),
    'right': lambda c: fill('M18 12l-8-6v12z', c),
    'chevron_down': lambda c: stroke('M6 9l6 6l6-6', c, 2.4),
    'play': lambda c: fill('M8.5 5.5L18.5 12L8.5 18.5z', c),
    'pause': lambda c: fill('M7 5.5h3.5v13H7zM13.5 5.5H17v13h-3.5z', c),
    'stop': lambda c: fill('M7 7h10v10H7z', c),
    'record': lambda c: f'<circle cx="12" cy="12" r="6" fill="{c}"/>',
    'camera': lambda c: fill('M4 8.5h3.2l1.6-2.5h6.4l1.6 2.5H20v10H4z', c) + '<circle cx="12" cy="13.2" r="3.3" fill="none" stroke="%s" stroke-width="0" />' % c
              + f'<circle cx="12" cy="13.2" r="3.2" fill="{BLUE if c == WHITE else WHITE}"/>',
    'video': lambda c: fill('M3.5 7.5h11v9h-11zM15.5 10.5l5-3v9l-5-3z', c),
    'mic': lambda c: fill('M9.5 4.5a2.5 2.5 0 0 1 5 0v6.5a2.5 2.5 0 0 1-5 0z', c) + stroke('M6.5 11a5.5 5.5 0 0 0 11 0M12 16.5V20M8.5 20h7', c, 1.8),
    'speaker': lambda c: fill('M4 9.5h3.5L12 5.5v13l-4.5-4H4z', c) + stroke('M15 9a4 4 0 0 1 0 6M17.5 6.5a7.5 7.5 0 0 1 0 11', c, 1.8),
    'fullscreen': lambda c: stroke('M4.5 9V4.5H9M15 4.5h4.5V9M19.5 15v4.5H15M9 19.5H4.5V15', c, 2.2),
    'menu': lambda c: fill('M4.5 6.5h15v2h-15zM4.5 11h15v2h-15zM4.5 15.5h15v2h-15z', c),
    'refresh': lambda c: stroke('M18.5 12a6.5 6.5 0 1 1-2-4.7', c, 2.2) + fill('M19.5 4.5v5.5h-5.5z', c),
    'trash': lambda c: fill('M8.5 4.5h7v1.5H19v2H5V6h3.5zM6.5 9h11l-1 10.5h-9z', c),
    'save': lambda c: stroke('M12 4.5v10M7.5 10.5l4.5 4.5l4.5-4.5M5 16.5v3h14v-3', c, 2.2),
    'check': lambda c: stroke('M5.5 12.5l4.5 4.5l8.5-9.5', c, 2.6),
    'cross': lambda c: stroke('M7 7l10 10M17 7L7 17', c, 2.6),
    'eye': lambda c: stroke('M3 12s3.5-6 9-6s9 6 9 6s-3.5 6-9 6s-9-6-9-6z', c, 1.8) + f'<circle cx="12" cy="12" r="2.6" fill="{c}"/>',
    'eye_off': lambda c: stroke('M3 12s3.5-6 9-6s9 6 9 6s-3.5 6-9 6s-9-6-9-6zM5 19L19 5', c, 1.8),
    'phone': lambda c: stroke('M8 3.5h8a1.5 1.5 0 0 1 1.5 1.5v14a1.5 1.5 0 0 1-1.5 1.5H8A1.5 1.5 0 0 1 6.5 19V5A1.5 1.5 0 0 1 8 3.5z', c, 1.8) + f'<circle cx="12" cy="17.5" r="1.1" fill="{c}"/>',
    'pencil': lambda c: fill('M15.5 4.5l4 4L9 19l-4.8 0.8L5 15z', c) + fill('M14 6l4 4l-1 1l-4-4z', BLUE if c == WHITE else WHITE),
    'speed': lambda c: stroke('M5 16a7 7 0 1 1 14 0M12 16l4-5', c, 2.0) + f'<circle cx="12" cy="16" r="1.5" fill="{c}"/>',
    'dpad': lambda c: f'<circle cx="12" cy="12" r="8.5" fill="none" stroke="{c}" stroke-width="1.6"/>' + fill('M12 5l2.2 3h-4.4zM12 19l2.2-3h-4.4zM5 12l3-2.2v4.4zM19 12l-3-2.2v4.4z', c) + f'<circle cx="12" cy="12" r="2" fill="{c}"/>',
    'playback': lambda c: stroke('M19 12a7 7 0 1 1-2.05-4.95', c, 1.9) + fill('M20 4.5v5.5h-5.5z', c) + fill('M10 8.5l5.5 3.5l-5.5 3.5z', c),
    'star': lambda c: fill('M12 4.5l2.2 4.6l5 .7l-3.6 3.5l.9 5l-4.5-2.4l-4.5 2.4l.9-5L4.8 9.8l5-.7z', c),
}


# Peripherals of the alarm gateway, each on a disc of its kind's colour (their list rows and the
# pairing grid); the pairing page's hint is the same picture, larger.
PERIPHERALS = [  # (picture, hint picture, colour, glyph)
    ('AE_0', 'door_bg', '#1CB467', lambda c: stroke('M5.5 4.5h8v15h-8z', c, 1.8) + fill('M15.5 8.5h3v7h-3z', c) + f'<circle cx="11" cy="12.5" r="1" fill="{c}"/>'),
    ('AE_1', 'bracelet_bg', '#EDB127', lambda c: f'<circle cx="12" cy="12" r="4.8" fill="none" stroke="{c}" stroke-width="1.8"/>'
     + fill('M9.5 3.5h5l.6 4h-6.2zM9.5 20.5h5l.6-4h-6.2z', c) + stroke('M12 10v2.2l1.4 1', c, 1.2)),
    ('AE_2', 'remote_bg', '#5AAA31', lambda c: stroke('M8.5 3.5h7v17h-7z', c, 1.8) + f'<circle cx="12" cy="7.5" r="1.5" fill="{c}"/>'
     + fill('M10 11h1.5v1.5H10zM12.5 11H14v1.5h-1.5zM10 14h1.5v1.5H10zM12.5 14H14v1.5h-1.5z', c)),
    ('AE_3', 'smoke_bg', '#DB3440', lambda c: stroke('M4.5 15.5h15M6 15.5a6 4 0 0 1 12 0', c, 1.8)
     + stroke('M9 11c-1-1.5 1-2.5 0-4M12 10.5c-1-1.5 1-2.5 0-4M15 11c-1-1.5 1-2.5 0-4', c, 1.3)),
    ('AE_4', 'indoor_bg', '#1CB6CD', lambda c: stroke('M4.5 4.5h15M6.5 4.5c0 5 2 10-1 15M10.5 4.5c0 5 2 10-1 15M14.5 4.5c0 5 2 10-1 15M18.5 4.5c0 5 2 10-1 15', c, 1.5)),
    ('AE_5', 'infrared_bg', '#5AAA31', lambda c: f'<circle cx="7.5" cy="12" r="2.6" fill="{c}"/>'
     + stroke('M12 8a5 5 0 0 1 0 8M15 5.5a8.5 8.5 0 0 1 0 13M18 3.5a11 11 0 0 1 0 17', c, 1.5)),
    ('AE_6', 'gas_bg', '#EDB127', lambda c: fill('M12 3.5c1 3.5 5.5 5.5 5.5 10.5a5.5 5.5 0 0 1-11 0c0-2.5 1.5-4 2.5-5c0 2 1 3 2 3c0-3.5-1-5.5 1-8.5z', c)),
]


def grid(n):
    def g(c):
        k = {1: 1, 4: 2, 9: 3, 16: 4}[n]
        gap = 1.4
        size = (15 - gap * (k - 1)) / k
        out = ''
        for i in range(k):
            for j in range(k):
                out += f'<rect x="{4.5 + j * (size + gap):.2f}" y="{4.5 + i * (size + gap):.2f}" width="{size:.2f}" height="{size:.2f}" rx="0.8" fill="{c}"/>'
        return out
    return g


def outline(d):
    return lambda c: stroke(d, c, 1.8)


SHAPES = {  # the analysis area shapes
    0: 'M12 5L19.5 18.5H4.5z',
    1: 'M5 6.5h14v11H5z',
    2: 'M12 4.5l7.5 5.5l-2.8 8.5H7.3L4.5 10z',
    3: 'M6 4.5h4.5v9.5H18v5.5H6z',
    4: 'M5 5.5h5v6h4v-6h5v13H5z',
    5: 'M5 14l3-8.5l6 3l5-3l-1.5 9.5l-6.5 3z',
}
DIRECTIONS = {0: 'M4.5 12h13M13.5 7.5L18 12l-4.5 4.5', 1: 'M19.5 12h-13M10.5 7.5L6 12l4.5 4.5',
              2: 'M7 12h10M10 8.5L6.5 12L10 15.5M14 8.5l3.5 3.5L14 15.5'}
SCENES_STAY = {0: 'M4.5 11L12 5l7.5 6v8h-15zM8.5 19v-5h7v5', 1: None, 2: 'M4 20L9.5 5h5L20 20M12 8v2M12 13v2.5M12 18.5v1.5',
               3: None}
SCENES_REMOVE = {0: 'M8 5h8l3.5 4.5L12 19.5L4.5 9.5zM4.5 9.5h15M10 5l-1 4.5l3 10M14 5l1 4.5l-3 10',
                 1: 'M5 9v10M19 9v10M5 13h14M5 17h14M8 13v4M11 13v4M14 13v4M17 13v4M5 9h14',
                 2: 'M4.5 6.5c2.5-1 5-1 7.5.8c2.5-1.8 5-1.8 7.5-.8v12c-2.5-1-5-1-7.5.8c-2.5-1.8-5-1.8-7.5-.8zM12 7.3v12',
                 3: None}


def svg(size, body, w=None, h=None, box='0 0 24 24'):
    w = w or size
    h = h or size
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="{box}">' + body + '</svg>\n')


def disc(glyph, bg=BLUE, ink=WHITE, size=88):
    return svg(size, f'<circle cx="12" cy="12" r="11.5" fill="{bg}"/>' + glyph(ink))


def plain(glyph, ink=WHITE, size=44):
    return svg(size, glyph(ink))


def badge(label, bg, ink=WHITE, size=9):
    return svg(0, f'<rect x="0.5" y="4.5" width="23" height="15" rx="3" fill="{bg}" stroke="{WHITE}" stroke-width="1"/>' + text(label, ink, size, 15.4),
               w=70, h=44, box='0 1.5 24 21')


def files():
    f = {}
    # Tool bars of live view and playback: a blue disc, darker when pressed or chosen.
    for name, glyph in [('btn_talk_normal', 'mic'), ('btn_tool_voice_normal', 'speaker'), ('btn_tool_capture_normal', 'camera'),
                        ('btn_tool_pause_normal', 'pause'), ('btn_tool_play_normal', 'play'), ('btn_play_normal', 'play'),
                        ('btn_refresh', 'refresh'), ('btn_fullscreen', 'fullscreen'), ('btn_menu_normal', 'menu'),
                        ('btn_plus_normal', 'plus'), ('btn_minus_normal', 'minus'), ('btn_control_up', 'up'),
                        ('btn_control_down', 'down'), ('btn_control_left', 'left'), ('btn_control_right', 'right'),
                        ('btn_control_normal', 'dpad'), ('btn_delete', 'trash'), ('btn_delete_normal', 'trash'),
                        ('btn_save', 'save'),
                        ('ic_speed_nor', 'speed'), ('remote_playback', 'playback'), ('btn_pause', 'pause'),
                        ('record_temp_normal', 'record'), ('press_talk', 'mic')]:
        f[name] = disc(G[glyph])
    for name, glyph in [('btn_tool_voice_highlighted', 'speaker'), ('btn_tool_capture_highlighted', 'camera'),
                        ('btn_tool_pause_highlighted', 'pause'), ('btn_plus_highlighted', 'plus'),
                        ('btn_minus_highlighted', 'minus'), ('btn_delete_highlighted', 'trash'),
                        ('press_talk_selected', 'mic')]:
        f[name] = disc(G[glyph], DARK)
    f['btn_tool_record_highlighted'] = disc(G['record'], DARK, RED)
    f['btn_tool_recording'] = disc(G['record'], RED, WHITE)
    # The record key of the full screen's bar: a blue disc like its neighbours, a ring round the dot.
    f['btn_tool_record'] = svg(88, f'<circle cx="12" cy="12" r="11.5" fill="{BLUE}"/>'
                               f'<circle cx="12" cy="12" r="6" fill="none" stroke="{WHITE}" stroke-width="1.6"/>'
                               f'<circle cx="12" cy="12" r="3.4" fill="{WHITE}"/>')
    # The pictures in the middle of a play window, shown up to 120 points: an empty window's "+"
    # in a ring, a stopped or failed one's play mark on a dim disc.
    f['addPlayDev'] = svg(60, f'<circle cx="12" cy="12" r="10.8" fill="none" stroke="#C8C8C8" stroke-width="1"/>'
                          f'<path d="M12 6.8v10.4M6.8 12h10.4" stroke="#C8C8C8" stroke-width="1" stroke-linecap="round"/>')
    f['play_state'] = svg(60, f'<circle cx="12" cy="12" r="10.8" fill="#000000" fill-opacity="0.25" stroke="{WHITE}" stroke-width="1"/>'
                          + fill('M9.6 7.4L16.8 12L9.6 16.6z'))
    f['btn_stop_select'] = disc(G['stop'], DARK)
    for n, word in [(1, 'one'), (4, 'four'), (9, 'nine'), (16, 'sixteen')]:
        f[f'btn_{word}_normal'] = disc(grid(n), BLUE, size=60)
        f[f'btn_{word}_select'] = disc(grid(n), DARK, size=60)
    # Stream badges: the words of each language as the picture.
    for name, label, bg in [('btn_SD_E', 'SD', GREY), ('btn_HD_E', 'HD', BLUE), ('btnToolHD_nor', 'HD', GREY),
                            ('btnToolHD_sel', 'HD', BLUE), ('btn_SD', '标清', GREY), ('btn_HD', '高清', BLUE),
                            ('btn_SD_F', '標清', GREY), ('btn_HD_F', '高清', BLUE)]:
        f[name] = badge(label, bg, size=9 if len(label) == 2 and label.isascii() else 8)
    # Small marks on white rows.
    f['ic_hook'] = disc(G['check'], BLUE, size=40)
    f['ic_unselected'] = svg(40, f'<circle cx="12" cy="12" r="10.5" fill="{WHITE}" stroke="{GREY}" stroke-width="1.6"/>')
    f['alarm_down'] = plain(G['chevron_down'], INK, 30)
    f['subscript'] = plain(G['down'], INK, 20)
    f['icon_hide_nor'] = plain(G['eye_off'], GREY, 28)
    f['icon_hide_sel'] = plain(G['eye'], BLUE, 28)
    f['new_back'] = plain(G['back'], WHITE, 40)
    # Title-bar buttons: white on the bar.
    f['btn_menu'] = plain(G['menu'], WHITE, 40)
    f['btn_add'] = plain(G['plus'], WHITE, 40)
    f['edit'] = plain(G['pencil'], INK, 40)
    f['phone2'] = plain(G['phone'], BLUE, 60)
    f['success'] = plain(G['check'], WHITE, 37)
    f['error'] = plain(G['cross'], WHITE, 37)
    # Device pictures of a device type without pictures of its own.
    cam = lambda c: fill('M4 7.5h12v9H4zM16.5 10l4-2.5v9l-4-2.5z', c) + f'<circle cx="10" cy="12" r="2.6" fill="{WHITE}"/>'
    f['_Online'] = disc(cam, BLUE, size=60)
    f['_Off_line'] = disc(cam, GREY, size=60)
    f['icon'] = svg(120, f'<rect x="0" y="0" width="24" height="24" rx="5" fill="{BLUE}"/>'
                    f'<circle cx="12" cy="12" r="7" fill="{WHITE}"/><circle cx="12" cy="12" r="3.5" fill="{BLUE}"/>'
                    f'<circle cx="12" cy="12" r="1.4" fill="{WHITE}"/>')
    # Analysis: shapes, directions and scenes; the chosen one on a blue disc.
    for i, d in SHAPES.items():
        f[f'ic_Area{i}'] = disc(outline(d), WHITE, INK, 60).replace(f'r="11.5" fill="{WHITE}"', f'r="11.5" fill="{WHITE}" stroke="{GREY}" stroke-width="0.8"')
        f[f'ic_Area_select{i}'] = disc(outline(d), BLUE, WHITE, 60)
    for i, d in DIRECTIONS.items():
        f[f'ic_pre{i}'] = disc(outline(d), WHITE, INK, 60).replace(f'r="11.5" fill="{WHITE}"', f'r="11.5" fill="{WHITE}" stroke="{GREY}" stroke-width="0.8"')
        f[f'ic_select{i}'] = disc(outline(d), BLUE, WHITE, 60)
    no_parking = lambda c: (f'<circle cx="12" cy="12" r="7.5" fill="none" stroke="{RED}" stroke-width="1.8"/>'
                            + stroke('M10 16.5v-9h2.5a2.5 2.5 0 0 1 0 5H10', c, 1.8) + stroke('M6.7 17.3L17.3 6.7', RED, 1.8))
    for group, table in [('stay', SCENES_STAY), ('remove', SCENES_REMOVE)]:
        for i, d in table.items():
            glyph = outline(d) if d else (no_parking if (group, i) == ('stay', 1) else G['star'])
            f[f'{group}{i}'] = disc(glyph, WHITE, INK, 60).replace(f'r="11.5" fill="{WHITE}"', f'r="11.5" fill="{WHITE}" stroke="{GREY}" stroke-width="0.8"')
    # Radar of the local search.
    rings = ''.join(f'<circle cx="12" cy="12" r="{r}" fill="none" stroke="{BLUE}" stroke-opacity="0.5" stroke-width="0.35"/>' for r in (3, 6, 9, 11.7))
    f['radar_search_bg'] = svg(300, f'<circle cx="12" cy="12" r="11.8" fill="#EAF5FE"/>' + rings)
    f['radar_search_sign'] = svg(300, f'<path d="M12 12L12 0.3A11.7 11.7 0 0 1 22.1 6.2z" fill="{BLUE}" fill-opacity="0.35"/>')
    # Backgrounds.
    for name, h in [('HeadBG', 64), ('naviBarImage', 64), ('top', 44)]:
        f[name] = svg(0, f'<rect width="375" height="{h}" fill="{BAR}"/>', w=375, h=h, box=f'0 0 375 {h}')
    f['timeline_new_status_background'] = svg(0, '<rect width="375" height="44" fill="#EEF3F8"/>', w=375, h=44, box='0 0 375 44')
    # Backgrounds of text buttons and small marks named by the screens.
    # The galleries' selection key on the blue bar: a tick to start choosing, a cross to stop.
    f['select_btn'] = plain(G['check'], WHITE, 44)
    f['cannel_btn'] = plain(G['cross'], WHITE, 44)
    f['moreBtn_bg'] = svg(0, f'<rect x="1" y="1" width="118" height="30" rx="15" fill="{WHITE}" stroke="{BLUE}" stroke-width="1.5"/>', w=120, h=32, box='0 0 120 32')
    f['backBtn'] = disc(G['back'], BLUE, size=40)
    f['icon_close'] = disc(G['cross'], GREY, size=40)
    f['pwd_unchecked'] = svg(28, f'<rect x="4" y="4" width="16" height="16" rx="2.5" fill="{WHITE}" stroke="{GREY}" stroke-width="1.6"/>')
    f['back'] = plain(G['back'], WHITE, 44)
    f['MJPhotoBrowser.bundle/save_icon'] = disc(G['save'], BLUE, size=60)
    for name, hint, colour, glyph in PERIPHERALS:
        f[name] = disc(glyph, colour, WHITE, 88)
        f[hint] = disc(glyph, colour, WHITE, 240)
    f.update(help_pages())
    return f


def phone_frame(inner, accent):
    return (f'<rect x="20" y="10" width="260" height="460" rx="28" fill="{INK}"/>'
            f'<rect x="32" y="46" width="236" height="388" rx="6" fill="{WHITE}"/>'
            f'<rect x="32" y="46" width="236" height="44" rx="6" fill="{accent}"/><rect x="32" y="70" width="236" height="20" fill="{accent}"/>'
            f'<rect x="125" y="26" width="50" height="6" rx="3" fill="#3A4656"/><circle cx="150" cy="452" r="9" fill="none" stroke="#3A4656" stroke-width="3"/>'
            + inner)


def help_pages():
    def page(inner):
        return svg(0, f'<rect width="300" height="480" fill="#59C4F8"/>' + phone_frame(inner, BLUE), w=300, h=480, box='0 0 300 480')
    def row(y, w=150, c='#C9D3DE'):
        return (f'<rect x="48" y="{y}" width="30" height="30" rx="4" fill="{BLUE}" fill-opacity="0.25"/>'
                f'<rect x="88" y="{y + 6}" width="{w}" height="7" rx="3" fill="{c}"/><rect x="88" y="{y + 18}" width="{w * 0.6:.0f}" height="6" rx="3" fill="#E3E9EF"/>')
    def big(cx, cy, r, glyph, bg=BLUE):
        return (f'<g transform="translate({cx - r},{cy - r}) scale({2 * r / 24})"><circle cx="12" cy="12" r="11.5" fill="{bg}"/>{G[glyph](WHITE)}</g>')
    hand = lambda x, y: (f'<g transform="translate({x},{y})"><path d="M10 0c4 0 6 3 6 6v14l6-3c3-1 6 1 5 4l-9 17c-2 4-6 6-10 6h-6'
                         f'c-6 0-10-4-10-10v-14c0-3 3-5 6-4V6c0-3 2-6 6-6z" fill="#FFD7B5" stroke="{INK}" stroke-width="2"/></g>')
    # 1: add a device: the list with a plus button that the finger taps.
    add = row(104) + row(150, 120) + big(230, 68, 15, 'plus', '#0E7AD1') + big(150, 290, 46, 'plus') + hand(168, 322)
    # 2: watch live: a picture from the camera with its tool bar.
    scene = (f'<rect x="36" y="100" width="228" height="150" fill="#9BD3F5"/><circle cx="220" cy="135" r="16" fill="#FFD54F"/>'
             f'<path d="M36 250l60-80l40 50l35-35l93 65z" fill="#2E9D4A"/>'
             f'<circle cx="52" cy="116" r="6" fill="{RED}"/>')
    tools = ''.join(big(70 + 40 * i, 290, 16, g) for i, g in enumerate(['camera', 'video', 'mic', 'speaker', 'fullscreen']))
    live = scene + tools + hand(176, 306)
    # 3: play back: the day's time line, the play head and the play button.
    ticks = ''.join(f'<rect x="{48 + 16 * i}" y="{318 if i % 3 else 312}" width="2" height="{10 if i % 3 else 16}" fill="#8A94A6"/>' for i in range(13))
    back = (scene + f'<rect x="48" y="300" width="204" height="8" rx="4" fill="#E3E9EF"/><rect x="80" y="300" width="90" height="8" rx="4" fill="{BLUE}"/>'
            + ticks + f'<rect x="148" y="290" width="3" height="48" fill="{RED}"/>' + big(150, 380, 24, 'play') + hand(166, 392))
    # 4: configure: the settings rows with switches and the gear.
    gear = (f'<g transform="translate(150,300)"><circle r="34" fill="{BLUE}"/>'
            + ''.join(f'<rect x="-7" y="-46" width="14" height="16" rx="3" fill="{BLUE}" transform="rotate({a})"/>' for a in range(0, 360, 45))
            + f'<circle r="13" fill="{WHITE}"/></g>')
    switch = lambda y, on: (f'<rect x="206" y="{y + 6}" width="38" height="20" rx="10" fill="{GREEN if on else "#C9D3DE"}"/>'
                            f'<circle cx="{234 if on else 216}" cy="{y + 16}" r="8" fill="{WHITE}"/>')
    conf = row(104, 100) + switch(104, True) + row(148, 100) + switch(148, False) + row(192, 100) + switch(192, True) + gear + hand(174, 330)
    return {'help_1': page(add), 'help_2': page(live), 'help_3': page(back), 'help_4': page(conf)}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else OUT
    for name, body in sorted(files().items()):
        path = os.path.join(out, name + '.svg')
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w', encoding='utf-8') as fh:
            fh.write(body)
    print(f'{len(files())} pictures in {os.path.normpath(out)}')


if __name__ == '__main__':
    main()
