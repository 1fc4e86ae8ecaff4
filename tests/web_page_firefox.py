# SPDX-License-Identifier: MIT
"""Headless Firefox ESR driven through its own remote agent: WebDriver BiDi
over a websocket (Debian's python3-websocket), no geckodriver.

`Firefox` starts the browser with a profile of its own and answers the few
WebDriver calls the page's shared test cases make, under selenium's names
(execute_script, execute_async_script, get, refresh, find_element(s), an
element's click and send_keys), so that the cases read the same in either
browser; press, paste and accept_prompt are the calls both browsers'
drivers have that selenium has not.

The browser ends with the tests (quit), and with the process that started
it when that is killed: the parent's death signals it, and its content
processes end when it does.
"""
import ctypes
import json
import os
import re
import signal
import subprocess
import sys
import time

try:
    import websocket
except ImportError as e:  # tools/setup installs python3-websocket
    sys.exit(f"test_web_page: cannot import websocket ({e}); run tools/setup")

FIREFOX = '/usr/bin/firefox-esr'
# Limits only a hung browser reaches: a first start on a busy 2-core machine
# writes a new profile and may take tens of seconds.
START_LIMIT = 180
ANSWER_LIMIT = 120
KEY_CONTROL = '\ue009'
LISTENING = re.compile(r'WebDriver BiDi listening on (ws://\S+)')


def profile_prefs(downloads):
    """The profile's user.js: downloads go to one folder, never asking."""
    prefs = {
        'browser.download.folderList': 2,
        'browser.download.dir': downloads,
        'browser.download.useDownloadDir': True,
        'browser.download.always_ask_before_handling_new_types': False,
    }
    return ''.join(f'user_pref({json.dumps(k)}, {json.dumps(v)});\n' for k, v in prefs.items())


def _die_with_parent(parent):
    """Run in the child before exec: SIGKILL when the test process ends."""
    def arm():
        pr_set_pdeathsig = 1
        ctypes.CDLL(None, use_errno=True).prctl(pr_set_pdeathsig, signal.SIGKILL)
        if os.getppid() != parent:  # the parent died before the line above
            os._exit(1)
    return arm


class BiDiError(AssertionError):
    pass


class Element:
    """A node of the page, known to the remote agent by its sharedId."""

    def __init__(self, browser, shared_id):
        self.browser, self.shared_id = browser, shared_id

    def find_element(self, by, value):
        return self.browser._find(by, value, self, many=False)

    def click(self):
        self.browser.execute_script('arguments[0].scrollIntoView({block: "center"})', self)
        origin = {'type': 'element', 'element': {'sharedId': self.shared_id}}
        self.browser._perform([{'type': 'pointer', 'id': 'mouse', 'parameters': {'pointerType': 'mouse'},
                                'actions': [{'type': 'pointerMove', 'x': 0, 'y': 0, 'origin': origin},
                                            {'type': 'pointerDown', 'button': 0},
                                            {'type': 'pointerUp', 'button': 0}]}])

    def send_keys(self, path):
        """As selenium's on a file input: picks the file at path."""
        self.browser.command('input.setFiles', {'context': self.browser.context, 'files': [path],
                                                'element': {'sharedId': self.shared_id}})


class Firefox:
    def __init__(self, tmp, downloads):
        profile = os.path.join(tmp, 'firefox-profile')
        os.makedirs(profile)
        with open(os.path.join(profile, 'user.js'), 'w') as f:
            f.write(profile_prefs(downloads))
        self.log_path = os.path.join(tmp, 'firefox.log')
        env = dict(os.environ)
        # A HOME of its own: nothing is read from or left in the user's.
        env['HOME'] = tmp
        with open(self.log_path, 'wb') as log:
            # Port 0: the agent takes a free port and says which.
            self.process = subprocess.Popen(
                [FIREFOX, '--headless', '--no-remote', '--profile', profile, '--remote-debugging-port=0',
                 'about:blank'], stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, env=env,
                start_new_session=True, preexec_fn=_die_with_parent(os.getpid()))
        self.ws = None
        try:
            self.ws = websocket.create_connection(self._agent_url() + '/session', timeout=ANSWER_LIMIT,
                                                  suppress_origin=True)
            self.next_id = 0
            self.command('session.new', {'capabilities': {}})
            self.context = self.command('browsingContext.getTree', {})['contexts'][0]['context']
        except BaseException:
            self.quit()
            raise

    def _log(self):
        with open(self.log_path, errors='replace') as f:
            return f.read()

    def _agent_url(self):
        end = time.monotonic() + START_LIMIT
        while time.monotonic() < end:
            m = LISTENING.search(self._log())
            if m:
                return m.group(1)
            if self.process.poll() is not None:
                raise BiDiError(f'{FIREFOX} ended ({self.process.returncode}) before its remote agent '
                                f'listened:\n{self._log()}')
            time.sleep(0.1)
        raise BiDiError(f'{FIREFOX}: no "WebDriver BiDi listening on" within {START_LIMIT} s:\n{self._log()}')

    def command(self, method, params):
        """Sends one command and returns its result; events in between are passed over."""
        self.next_id += 1
        self.ws.send(json.dumps({'id': self.next_id, 'method': method, 'params': params}))
        while True:
            m = json.loads(self.ws.recv())
            if m.get('id') != self.next_id:
                continue
            if m.get('type') == 'error':
                raise BiDiError(f'{method}: {m.get("error")}: {m.get("message")}')
            return m['result']

    def quit(self):
        if self.ws:
            try:
                self.command('browser.close', {})
            except Exception:  # the browser is ended below all the same
                pass
            self.ws.close()
        # Then whatever is left of the browser: it leads a process group of its
        # own, whose number stays its own while its process is not reaped.
        end = time.monotonic() + 30
        while time.monotonic() < end and not self._ended():
            time.sleep(0.05)
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()

    def _ended(self):
        """Whether the browser's process has ended, leaving it unreaped."""
        return os.waitid(os.P_PID, self.process.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is not None

    # The WebDriver calls of the shared cases.

    def get(self, url):
        self.command('browsingContext.navigate', {'context': self.context, 'url': url, 'wait': 'complete'})

    def refresh(self):
        self.command('browsingContext.reload', {'context': self.context, 'wait': 'complete'})

    def execute_script(self, body, *args):
        return self._call('function() {\n' + body + '\n}', args)

    def execute_async_script(self, body, *args):
        # The script's last argument is the function that ends it, as in selenium.
        return self._call('function(...given) { return new Promise((done) => {\n'
                          '(function() {\n' + body + '\n}).apply(this, given.concat([done])); }); }', args)

    def find_element(self, by, value):
        return self._find(by, value, None, many=False)

    def find_elements(self, by, value):
        return self._find(by, value, None, many=True)

    def accept_prompt(self):
        """Nothing to do: the agent accepts a prompt before leaving the page
        itself (a session's default answer to beforeunload)."""

    def paste(self, text):
        """A paste as a user makes one: the text put on the clipboard, then Ctrl-V."""
        self.command('script.callFunction', {
            'functionDeclaration': 'function(text) { return navigator.clipboard.writeText(text); }',
            'target': {'context': self.context}, 'arguments': [self._local(text)], 'awaitPromise': True,
            'userActivation': True})
        self.press('v', KEY_CONTROL)

    def press(self, key, modifier=None):
        """One key (a WebDriver key value or a character), with a modifier held."""
        actions = [{'type': 'keyDown', 'value': key}, {'type': 'keyUp', 'value': key}]
        if modifier:
            actions = [{'type': 'keyDown', 'value': modifier}] + actions + [{'type': 'keyUp', 'value': modifier}]
        self._perform([{'type': 'key', 'id': 'keyboard', 'actions': actions}])

    def _find(self, by, value, within, many):
        css = {'id': lambda v: '#' + v, 'css selector': lambda v: v}[by](value)
        found = self.execute_script('return Array.from((arguments[0] || document).querySelectorAll(arguments[1]))',
                                    within, css)
        if many:
            return found
        if not found:
            raise BiDiError(f'no element {by} {value!r}')
        return found[0]

    def _perform(self, actions):
        self.command('input.performActions', {'context': self.context, 'actions': actions})

    def _call(self, function, args):
        r = self.command('script.callFunction', {
            'functionDeclaration': function, 'target': {'context': self.context}, 'awaitPromise': True,
            'arguments': [self._local(a) for a in args], 'serializationOptions': {'maxObjectDepth': 8}})
        if r['type'] == 'exception':
            d = r['exceptionDetails']
            raise BiDiError(f'script: {d.get("text")}\n{function}')
        return self._value(r['result'])

    def _local(self, v):
        """A Python value as a BiDi local value."""
        if v is None:
            return {'type': 'null'}
        if isinstance(v, Element):
            return {'sharedId': v.shared_id}
        if isinstance(v, bool):
            return {'type': 'boolean', 'value': v}
        if isinstance(v, (int, float)):
            return {'type': 'number', 'value': v}
        if isinstance(v, str):
            return {'type': 'string', 'value': v}
        if isinstance(v, (list, tuple)):
            return {'type': 'array', 'value': [self._local(x) for x in v]}
        if isinstance(v, dict):
            return {'type': 'object', 'value': [[k, self._local(x)] for k, x in v.items()]}
        raise TypeError(f'no BiDi value for {type(v).__name__}')

    def _value(self, r):
        """A BiDi remote value as selenium gives it: null and undefined as None, a node as an Element."""
        t, v = r['type'], r.get('value')
        if t in ('undefined', 'null'):
            return None
        if t in ('string', 'boolean'):
            return v
        if t == 'number':
            return {'NaN': float('nan'), '-0': -0.0, 'Infinity': float('inf'),
                    '-Infinity': float('-inf')}.get(v, v) if isinstance(v, str) else v
        if t in ('array', 'nodelist', 'htmlcollection'):
            return [self._value(x) for x in v]
        if t == 'object':
            return {k if isinstance(k, str) else self._value(k): self._value(x) for k, x in v}
        if t == 'node':
            return Element(self, r['sharedId'])
        raise BiDiError(f'a script gave back a {t}, which the tests do not read')
