#!/usr/bin/python3
"""Runs the test programs' plain Python commands in one interpreter.

A test program runs many reference tools written in Python (olefile,
openpyxl, lxml ...), each a short run of /usr/bin/python3 whose start and
imports cost more than its work. The program (tool_runner.cpp) starts this
server once and sends it those commands over the socket on its standard
input; the server runs each as its own run of the interpreter would and
answers with its exit status and standard output.

Only a plain command is run here: `[cd FOLDER &&] /usr/bin/python3
[-W ACTION] (SCRIPT | -c CODE) [ARG ...] [2>/dev/null | 2>&1]`, words
quoted as sh quotes them (no variable, no pattern, no other redirect or
pipe), whose script names no way to start a process or thread. Any other command is answered "not run here" and the
program runs it through the shell itself.

Each run gets the caller's environment and folder, its own arguments,
search path, warning filters, recursion limit and bytecode setting, a
standard input at the end, and a new __main__; the modules it loaded from
outside the Python installation (the project's own tool modules) are
forgotten after it, so that every run reads them afresh, and what it left
open is closed.

Request: u32 length, then the command, the folder and the environment
(NUL-separated "NAME=value" entries), each as u32 length and bytes.
Answer: u8 1 and i32 exit code, u32 length and the standard output; or u8 0
for a command it does not run.
"""
import builtins
import gc
import io
import os
import struct
import sys
import sysconfig
import traceback
import types
import warnings

PYTHON = '/usr/bin/python3'
# Words that name no more than themselves for sh outside quotes.
PLAIN = set('abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./=:,+@%^-')
ACTIONS = ('ignore', 'default', 'error', 'always', 'module', 'once')
# A script naming any of these may start processes or threads, hold on to
# the real standard streams or leave something behind at exit.
UNSAFE = (b'subprocess', b'os.system', b'popen', b'fork', b'exec', b'spawn', b'threading', b'_thread',
          b'multiprocessing', b'atexit', b'fileno', b'ctypes', b'_exit', b'signal', b'os.dup', b'sys.__')


def words(command):
    """The words of a command as sh splits them, each with whether it was a
    redirect of the standard error (2>/dev/null or 2>&1, unquoted), or None
    where sh would do more than split and unquote (expand, match, redirect
    otherwise, run more than one command)."""
    out, word, quoted, i, n = [], None, False, 0, len(command)
    while i < n:
        c = command[i]
        if c in ' \t':
            if word is not None:
                out.append((word, not quoted and word in ('2>/dev/null', '2>&1')))
            word, quoted = None, False
            i += 1
            continue
        if word is None:
            if command.startswith('&& ', i):  # the one list of commands taken: cd FOLDER && COMMAND
                out.append(('&&', True))
                i += 2
                continue
            word = ''
        if c == "'":
            end = command.find("'", i + 1)
            if end < 0:
                return None
            word += command[i + 1:end]
            quoted = True
            i = end + 1
        elif c == '"':
            i += 1
            while i < n and command[i] != '"':
                c = command[i]
                if c in '$`':
                    return None
                if c == '\\' and i + 1 < n and command[i + 1] in '"\\$`\n':
                    if command[i + 1] != '\n':
                        word += command[i + 1]
                    i += 2
                    continue
                word += c
                i += 1
            if i >= n:
                return None
            quoted = True
            i += 1
        elif c in PLAIN or (not quoted and ((c == '>' and word == '2') or (c == '&' and word == '2>'))):
            word += c
            i += 1
        else:
            return None
    if word is not None:
        out.append((word, not quoted and word in ('2>/dev/null', '2>&1')))
    return out


def plan(command):
    """(folder, code path, code text, arguments, warning action, standard
    error) of a command run here, or None."""
    w = words(command)
    folder = None
    if w and len(w) > 3 and w[0] == ('cd', False) and not w[1][1] and w[2] == ('&&', True):
        folder, w = w[1][0], w[3:]
        if not os.path.isdir(folder) or 'CDPATH' in os.environ:
            return None
    if not w or w[0] != (PYTHON, False):
        return None
    w = w[1:]
    stderr = 'keep'
    if w and w[-1] in (('2>/dev/null', True), ('2>&1', True)):
        stderr = 'drop' if w[-1][0] == '2>/dev/null' else 'merge'
        w = w[:-1]
    args = []
    for word, redirect in w:
        if redirect or word.startswith('2>'):
            return None  # a redirect not at the end, or one of another kind
        args.append(word)
    action = None
    if len(args) >= 2 and args[0] == '-W' and args[1] in ACTIONS:
        action, args = args[1], args[2:]
    if not args:
        return None
    if args[0] == '-c':
        if len(args) < 2:
            return None
        path, text, argv = '<string>', args[1].encode(), ['-c'] + args[2:]
    elif args[0].startswith('-'):
        return None
    else:
        try:
            with io.open_code(args[0]) as f:
                text = f.read()
        except OSError:
            return None
        path, argv = args[0], args
    if any(word in text for word in UNSAFE):
        return None
    return folder, path, text, argv, action, stderr


def installed(module):
    name = getattr(module, '__file__', None)
    return name is None or any(name.startswith(root) for root in ROOTS)


class Sink(io.RawIOBase):
    """Where a run's standard streams write: bytes in the order they reach
    the descriptor."""

    def __init__(self, into):
        super().__init__()
        self.into = into

    def writable(self):
        return True

    def write(self, b):
        self.into += b
        return len(b)


def stream(sink, errors, error_stream):
    """A standard stream over sink as the interpreter makes one over a pipe
    (PYTHONUNBUFFERED, the pipe's block size, the error stream's line
    buffering), so that joined streams mix as they would."""
    if UNBUFFERED:
        return io.TextIOWrapper(sink, encoding=sys.__stdout__.encoding, errors=errors, write_through=True)
    return io.TextIOWrapper(io.BufferedWriter(sink, buffer_size=PIPE_BLOCK), encoding=sys.__stdout__.encoding,
                            errors=errors, line_buffering=error_stream)


def run(folder, path, text, argv, action, stderr):
    """Runs one command (in folder, unless None); (exit code, standard
    output bytes)."""
    if folder is not None:
        os.chdir(folder)
    data, dropped = bytearray(), bytearray()
    out = stream(Sink(data), sys.__stdout__.errors, False)
    err = stream(Sink(data if stderr == 'merge' else dropped), 'backslashreplace', True) \
        if stderr != 'keep' else sys.__stderr__
    saved_path, saved_modules = list(sys.path), set(sys.modules)
    saved_main, limit, bytecode = sys.modules['__main__'], sys.getrecursionlimit(), sys.dont_write_bytecode
    main = types.ModuleType('__main__')
    if path != '<string>':
        main.__file__ = path
    main.__builtins__ = builtins
    sys.argv = argv
    sys.path[0:0] = [os.path.dirname(os.path.abspath(path)) if path != '<string>' else '']
    sys.stdin, sys.stdout, sys.stderr = open(os.devnull), out, err
    code = 0
    try:
        with warnings.catch_warnings():
            if action is not None:
                warnings.simplefilter(action)
            sys.modules['__main__'] = main
            failure = None
            try:
                exec(compile(text, path, 'exec'), main.__dict__)
            except BaseException as e:  # noqa: BLE001 - reported as the interpreter reports it
                failure = e
            if path != '<string>':  # a script's streams are flushed before its failure is told, -c code's after
                for s in (err, out):
                    s.flush()
            if isinstance(failure, SystemExit):
                if failure.code is None:
                    code = 0
                elif isinstance(failure.code, int):
                    code = failure.code & 0xFF
                else:
                    print(failure.code, file=sys.stderr)
                    code = 1
            elif failure is not None:
                traceback.print_exception(type(failure), failure, failure.__traceback__.tb_next)
                code = 1
            del failure
    finally:
        # At exit the streams the run left in place are flushed (the
        # output's first), unless closed; a failing flush makes the run fail.
        for s in (sys.stdout, sys.stderr, out, err):
            try:
                if not s.closed:
                    s.flush()
            except Exception:  # noqa: BLE001
                code = code or 120
        sys.modules['__main__'] = saved_main
        main.__dict__.clear()
        for name in set(sys.modules) - saved_modules:
            if not installed(sys.modules[name]):
                del sys.modules[name]
        gc.collect()
        sys.stdin.close()
        sys.stdin, sys.stdout, sys.stderr = sys.__stdin__, sys.__stdout__, sys.__stderr__
        sys.path[:] = saved_path
        sys.setrecursionlimit(limit)
        sys.dont_write_bytecode = bytecode
    return code, bytes(data)


def read_exactly(f, n):
    data = b''
    while len(data) < n:
        more = f.read(n - len(data))
        if not more:
            raise EOFError
        data += more
    return data


def field(f):
    return read_exactly(f, struct.unpack('<I', read_exactly(f, 4))[0])


def serve():
    channel = os.dup(0)
    null = os.open(os.devnull, os.O_RDONLY)
    os.dup2(null, 0)
    os.close(null)
    reader, writer = os.fdopen(channel, 'rb', buffering=0), os.fdopen(os.dup(channel), 'wb')
    home = os.getcwd()
    while True:
        try:
            body = io.BytesIO(field(reader))
            command, folder, environment = field(body), field(body), field(body)
        except EOFError:
            return
        command = os.fsdecode(command)
        try:
            os.chdir(os.fsdecode(folder))
        except OSError:
            os.chdir(home)
            writer.write(b'\0')
            writer.flush()
            continue
        os.environ.clear()
        for entry in environment.split(b'\0'):
            name, _, value = entry.partition(b'=')
            if name:
                os.environb[name] = value
        how = plan(command) if all(os.environ.get(k) == v for k, v in LOCALE.items()) and \
            not any(k not in LOCALE for k in os.environ if k.startswith(SETTINGS)) else None
        if how is None:
            writer.write(b'\0')
        else:
            code, data = run(*how)
            writer.write(b'\1' + struct.pack('<iI', code, len(data)) + data)
        writer.flush()


ROOTS = tuple(sorted({os.path.join(p, '') for key in ('stdlib', 'platstdlib', 'purelib', 'platlib')
                      for p in [sysconfig.get_paths()[key]]} |
                     {os.path.join(p, '') for p in sys.path if p.startswith(('/usr/lib/python3', '/usr/local/lib/python3'))}))

# What a new interpreter's streams and start depend on: a run whose
# environment sets them otherwise than the server's start is not run here.
SETTINGS = ('PYTHON', 'LC_', 'LANG')
LOCALE = {k: v for k, v in os.environ.items() if k.startswith(SETTINGS)}
UNBUFFERED = os.environ.get('PYTHONUNBUFFERED', '') != ''
PIPE_BLOCK = 8192
_r, _w = os.pipe()
if os.fstat(_w).st_blksize > 1:
    PIPE_BLOCK = os.fstat(_w).st_blksize
os.close(_r)
os.close(_w)

if __name__ == '__main__':
    del sys.path[0]  # the server's own folder is no run's
    serve()
