# SPDX-License-Identifier: MIT
"""What the tests of the web page stand on: a browser started once for a
class of tests, headless Chromium through Debian's python3-selenium and
chromium-driver or Firefox ESR through its own remote agent
(web_page_firefox.py); the page loaded, a file opened in it, keys typed into
it, its downloads read; and session_probe, which runs the same keys through
the screens on the test backend.

The cases call selenium's WebDriver (self.d); the Firefox client answers the
calls of the cases marked in_firefox_too. A class runs in the browser its
`browser` names; each run of the tests is one browser's (--browser).
"""
import argparse
import base64
import http.server
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

import web_page_firefox

# The command line of the test (test_web_page.py fills it in): --page,
# --probe, --rastdat, --mkrast, --demo, --picture, --browser.
ARGS = argparse.Namespace()

try:
    from selenium import webdriver
    from selenium.common.exceptions import NoAlertPresentException
    from selenium.webdriver.chrome.options import Options
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys
except ImportError as e:  # tools/setup installs python3-selenium
    sys.exit(f"test_web_page: cannot import selenium ({e}); run tools/setup")


# The page's key names (web/key_names.h) as WebDriver types them. A name not
# here is one character, typed as itself.
WEBDRIVER_KEYS = {
    'Tab': Keys.TAB, 'Enter': Keys.RETURN, 'KpEnter': Keys.ENTER, 'Backspace': Keys.BACKSPACE,
    'ArrowUp': Keys.ARROW_UP, 'ArrowDown': Keys.ARROW_DOWN, 'ArrowLeft': Keys.ARROW_LEFT,
    'ArrowRight': Keys.ARROW_RIGHT, 'PageUp': Keys.PAGE_UP, 'PageDown': Keys.PAGE_DOWN,
    'F1': Keys.F1, 'Home': Keys.HOME, 'End': Keys.END, 'Escape': Keys.ESCAPE, 'Delete': Keys.DELETE,
    'Insert': Keys.INSERT,
}
# END from the start of the selection screen, where kept edits open.
END_AT_ONCE = ['Tab', 'Tab', 'Enter']
# What session_probe calls a key the page gets under another name.
PROBE_NAME = {'KpEnter': 'Enter'}


def probe_keys(keys):
    out = []
    for k in keys:
        if k.startswith('~'):
            continue
        if k.startswith('paste:'):
            out += ['Enter' if c == '\n' else c for c in k[len('paste:'):]]
            continue
        out.append(PROBE_NAME.get(k, k))
    return out


def probe_save(fixture, keys, out):
    r = subprocess.run([ARGS.probe, fixture, out] + probe_keys(keys), capture_output=True, text=True)
    if r.returncode != 0:
        raise AssertionError(f'session_probe failed: {r.stderr.strip()}')
    with open(out, 'rb') as f:
        return f.read()


def png_pixels(png):
    """Width, height and a function (x, y) -> (r, g, b) of an 8-bit RGB or RGBA PNG."""
    assert png[:8] == b'\x89PNG\r\n\x1a\n'
    at, idat, width, height, kind = 8, b'', 0, 0, 0
    while at < len(png):
        n, tag = struct.unpack('>I4s', png[at:at + 8])
        body = png[at + 8:at + 8 + n]
        if tag == b'IHDR':
            width, height, depth, kind = struct.unpack('>IIBB', body[:10])
            assert depth == 8 and kind in (2, 6), 'screenshot is not 8-bit RGB(A)'
        elif tag == b'IDAT':
            idat += body
        at += 12 + n
    bpp = 3 if kind == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, lambda x, y: tuple(rows[y][x * bpp:x * bpp + 3])


class Chromium(webdriver.Chrome):
    """Headless Chromium through chromedriver: selenium's driver, with the
    calls the Firefox client has too."""

    def __init__(self, tmp, downloads):
        o = Options()
        for a in ('--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                  '--disable-component-update', '--disable-sync', '--disable-quic', '--window-size=1000,800',
                  '--force-device-scale-factor=1', '--user-data-dir=' + os.path.join(tmp, 'profile')):
            o.add_argument(a)
        if os.geteuid() == 0:
            o.add_argument('--no-sandbox')
        o.binary_location = '/usr/bin/chromium'
        o.add_experimental_option('prefs', {'download.default_directory': downloads,
                                            'download.prompt_for_download': False})
        o.set_capability('goog:loggingPrefs', {'performance': 'ALL', 'browser': 'ALL'})
        super().__init__(service=Service('/usr/bin/chromedriver'), options=o)
        self.execute_cdp_cmd('Browser.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': downloads})

    def press(self, key, modifier=None):
        """One key (a WebDriver key value or a character), with a modifier held."""
        a = ActionChains(self)
        if modifier:
            a.key_down(modifier).send_keys(key).key_up(modifier)
        else:
            a.send_keys(key)
        a.perform()

    def paste(self, text):
        """A paste of text into the page: the event a paste gives it."""
        self.execute_script('const dt = new DataTransfer(); dt.setData("text/plain", arguments[0]);'
                            'document.getElementById("screen").dispatchEvent('
                            'new ClipboardEvent("paste", {clipboardData: dt, bubbles: true}));', text)

    def accept_prompt(self):
        """Leaves the page when it asks first (its beforeunload)."""
        try:
            self.switch_to.alert.accept()
        except NoAlertPresentException:
            pass


BROWSERS = {'chromium': Chromium, 'firefox': web_page_firefox.Firefox}


def in_firefox_too(case):
    """Marks a case that runs in Firefox ESR as well as in Chromium."""
    case.in_firefox_too = True
    return case


def in_firefox(cls):
    """A class of cls's cases marked in_firefox_too, whose browser is Firefox."""
    others = {n: None for n in dir(cls)
              if n.startswith('test') and not getattr(getattr(cls, n), 'in_firefox_too', False)}
    return type(cls.__name__ + 'InFirefox', (cls,), {
        'browser': 'firefox', '__module__': cls.__module__,
        '__doc__': f'The cases of {cls.__name__} marked in_firefox_too, in Firefox ESR.', **others})


def cases_of_the_browser(suite):
    """The cases of a suite whose class runs in the browser of this run."""
    for t in suite:
        if isinstance(t, unittest.TestSuite):
            yield from cases_of_the_browser(t)
        elif getattr(t, 'browser', ARGS.browser) == ARGS.browser:
            yield t


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class PageSession(unittest.TestCase):
    """The browser for a class of tests, and what they do with the page."""

    browser = 'chromium'

    @classmethod
    def setUpClass(cls):
        if not os.path.exists(ARGS.page):
            raise AssertionError(f'{ARGS.page} is not there: the page was not built (em++ missing? tools/setup '
                                 f'installs emscripten; cmake --build builds the target web)')
        cls.tmp = tempfile.mkdtemp(prefix='rastedit-web-')
        cls.downloads = os.path.join(cls.tmp, 'downloads')
        os.mkdir(cls.downloads)
        cls.fixtures = {'demo': ARGS.demo}
        for variant in ('boosters', 'trailing', 'longname'):
            path = os.path.join(cls.tmp, variant + '.DAT')
            subprocess.run([ARGS.mkrast, '--variant', variant, path], check=True)
            cls.fixtures[variant] = path
        # A name of markup (a tag, an entity), control bytes and other bytes,
        # given to the demo file through rastdat import.
        doc = json.loads(subprocess.run([ARGS.rastdat, 'export', ARGS.demo], capture_output=True,
                                        check=True).stdout)
        del doc['records'][0]['name']
        doc['records'][0]['name_hex'] = (b'<i>&lt;' + bytes([1, 7, 0x1b, 0x7f, 0xb3, 0xfe])).hex()
        path = os.path.join(cls.tmp, 'glyphs.DAT')
        shutil.copy(ARGS.demo, path)
        subprocess.run([ARGS.rastdat, 'import', '-', path], input=json.dumps(doc).encode(), check=True)
        cls.fixtures['glyphs'] = path
        cls.d = BROWSERS[cls.browser](cls.tmp, cls.downloads)
        cls.url = 'file://' + os.path.abspath(ARGS.page)

    @classmethod
    def tearDownClass(cls):
        cls.d.quit()
        shutil.rmtree(cls.tmp, ignore_errors=True)


    def wait(self, what, check, timeout=30):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            v = check()
            if v:
                return v
            time.sleep(0.05)
        self.fail(f'timed out waiting for {what}; status: {self.status()!r}')

    def status(self):
        try:
            return self.d.execute_script('return document.getElementById("status").textContent')
        except Exception:  # an alert is open
            return '?'

    def load(self, url=None):
        self.d.get(url or self.url)
        self.wait('the editor to start', lambda: self.d.execute_script('return !!(window.rastedit && Module.calledRun)'))
        self.clear_downloads()

    def open_fixture(self, name='demo'):
        with open(self.fixtures[name], 'rb') as f:
            data = f.read()
        self.d.execute_script('window.rastedit.openBytes("RAST.DAT", arguments[0])', list(data))
        self.wait_idle()
        return data

    def wait_idle(self):
        self.wait('the editor to take every key', lambda: self.d.execute_script('return window.rastedit.idle()'))

    def rows(self):
        return self.d.execute_script('return document.getElementById("screen").innerText').split('\n')

    def type_keys(self, keys, wait_idle=True):
        screen = self.d.find_element('id', 'screen')
        screen.click()
        for k in keys:
            k = k[1:] if k.startswith('~') else k
            if k.startswith('paste:'):
                self.d.paste(k[len('paste:'):])
                continue
            if k == 'ShiftTab':
                self.d.press(Keys.TAB, Keys.SHIFT)
            elif k.startswith('Ctrl+'):
                self.d.press(k[len('Ctrl+'):], Keys.CONTROL)
            else:
                self.d.press(WEBDRIVER_KEYS.get(k, k))
        if wait_idle:
            self.wait_idle()

    def clear_downloads(self):
        for n in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, n))

    def downloaded(self, name):
        # Chromium writes NAME.crdownload and renames it; Firefox puts an
        # empty NAME in place first, writes a .part and renames it over NAME.
        # No download of the tests is empty.
        path = os.path.join(self.downloads, name)
        self.wait(f'the download {name}', lambda: os.path.exists(path) and os.path.getsize(path) > 0 and not any(
            n.endswith(('.crdownload', '.part')) for n in os.listdir(self.downloads)))
        with open(path, 'rb') as f:
            data = f.read()
        os.remove(path)
        return data

    def click(self, button):
        self.d.find_element('id', button).click()
        self.wait_idle()

    # --- kept edits
    def start_with_nothing_kept(self):
        """The page loaded with nothing kept from an earlier visit: localStorage and the page's
        database emptied."""
        self.load()
        self.d.execute_async_script('''
            const done = arguments[0];
            localStorage.clear();
            const r = indexedDB.deleteDatabase('rastedit');
            r.onsuccess = r.onerror = r.onblocked = () => done();''')
        self.load()

    def keep_entries(self, entries):
        """Puts entries of kept edits where the page keeps them, as a page before did:
        {key: {'name', 'when', 'records' (bytes)}}, nothing after the trailer."""
        self.assertEqual(self.d.execute_async_script('''
            const [entries, done] = arguments;
            Module.page.transact('edits', 'readwrite', (t) => {
              for (const [key, e] of Object.entries(entries))
                t.objectStore('edits').put({name: e.name, when: e.when, records: new Uint8Array(e.records), tail: 0}, key);
            }).then(() => done('kept'), (err) => done(String(err)));''',
                                                     {k: dict(e, records=list(e['records'])) for k, e in entries.items()}),
                         'kept')

    def kept(self):
        """What the page says of the edits of what is open: 'kept', 'writing', 'refused' or 'nothing'."""
        return self.d.execute_script('return Module.page.kept()')

    def kept_entries(self):
        """{key: {'name', 'records' (bytes), 'tail'}} of every entry of kept edits: the page's
        database's, and those of earlier releases in localStorage (records or the whole file), once
        the page's writes of what is open are done."""
        self.wait('the page\'s writes', lambda: self.kept() != 'writing')
        entries = self.d.execute_async_script('''
            const done = arguments[0];
            const out = {};
            for (const k of Object.keys(localStorage))
              if (k.startsWith('rastedit.edits')) {
                const e = JSON.parse(localStorage.getItem(k));
                out[k] = {name: e.name, base64: e.records || e.data, tail: e.tail || 0};
              }
            const r = indexedDB.open('rastedit');
            r.onerror = () => done(out);
            r.onsuccess = () => {
              const db = r.result;
              if (!db.objectStoreNames.contains('edits')) { db.close(); done(out); return; }
              const s = db.transaction('edits').objectStore('edits');
              const keys = s.getAllKeys(), values = s.getAll();
              values.onsuccess = () => {
                keys.result.forEach((k, i) => {
                  const e = values.result[i];
                  out[k] = {name: e.name, bytes: Array.from(e.records), tail: e.tail};
                });
                db.close();
                done(out);
              };
            };''')
        return {k: {'name': e['name'], 'tail': e['tail'],
                    'records': bytes(e['bytes']) if 'bytes' in e else base64.b64decode(e['base64'])}
                for k, e in entries.items()}

    def kept_keys(self):
        return sorted(self.kept_entries())

    def wait_kept(self):
        """Waits for the page to say the edits of what is open are kept, or that nothing is to keep."""
        self.wait('the edits kept', lambda: self.kept() in ('kept', 'nothing'))

    def reload(self):
        """Reloads the page once it has said its edits are kept (or that it cannot keep them)."""
        self.wait('the page to say whether the edits are kept', lambda: self.kept() != 'writing')
        self.d.refresh()
        self.d.accept_prompt()  # a browser may ask before the reload; the answer is to leave
        self.wait('the page again', lambda: self.d.execute_script(
            'return !!(window.rastedit && Module.calledRun)'))
        self.clear_downloads()

    def leaving_asks(self):
        """Whether leaving the page asks first (it cancels beforeunload)."""
        return self.d.execute_script(
            'const e = new Event("beforeunload", {cancelable: true}); window.dispatchEvent(e);'
            'return e.defaultPrevented;')

    def save_at_once(self):
        """END from the start of the selection screen: the bytes downloaded."""
        self.type_keys(END_AT_ONCE)
        self.wait('the save', lambda: 'Saved: downloaded' in self.status())
        return self.downloaded('RAST.DAT')
