#!/usr/bin/env python3
'''The horalux sigrok decoder over bus traces that the simulated bench
records while horalux (or send_byte) runs, decoded by sigrok-cli with the
decoder stacked on sigrok's own i2c decoder; and over a few traces written
here that show what the bench never sends (a read cut short).

Environment: HORALUX and SEND_BYTE (the programs), SIGROKDECODE_DIR (the
decoders/ folder of the source tree).
'''

import os
import re
import shutil
import subprocess
import sys
import tempfile
import types
import unittest

HORALUX = os.environ.get('HORALUX', '')
SEND_BYTE = os.environ.get('SEND_BYTE', '')
BENCH_VARIABLES = ('WIRELINK_SIM_FAULT', 'WIRELINK_SIM_STATE', 'WIRELINK_SIM_TRACE',
                   'WIRELINK_SIM_PORT', 'WIRELINK_SIM_SUBADDRESS', 'WIRELINK_SIM_PPM')

# The bench pauses 10 ms after every STOP: leaving out what lies between
# the bus's changes, sigrok-cli reads a trace several times as fast.
VCD_INPUT = 'vcd:compress=50000'

RAM_IMAGE = bytes((i * 37 + 5) & 0xFF for i in range(56))


def register_names():
    '''Registers 0..69 as the decoder names them.'''
    names = ['Seconds', 'Minutes', 'Hours', 'Day of week', 'Day', 'Month', 'Year', 'Control']
    names += ['RAM 0x%02X' % reg for reg in range(8, 64)]
    names += ['Temperature high', 'Temperature low']
    names += ['Counter byte %d (bits %d-%d)' % (b, b * 8 + 7, b * 8) for b in (3, 2, 1, 0)]
    return names


class Wave:
    '''An I2C bus drawn by hand, written as the bench writes its traces.'''

    HALF_BIT_NS = 5000

    def __init__(self):
        self.time = 0
        self.levels = {'scl': 1, 'sda': 1}
        self.changes = [(0, dict(self.levels))]

    def set(self, **levels):
        self.time += self.HALF_BIT_NS
        self.levels.update(levels)
        self.changes.append((self.time, dict(self.levels)))

    def start(self):  # from idle or, repeated, from SCL low
        self.set(sda=1)
        self.set(scl=1)
        self.set(sda=0)
        self.set(scl=0)

    def bit(self, level):
        self.set(sda=level)
        self.set(scl=1)
        self.set(scl=0)

    def byte(self, value, ack=True, bits=8):
        for bit in range(7, 7 - bits, -1):
            self.bit((value >> bit) & 1)
        if bits == 8:
            self.bit(0 if ack else 1)

    def stop(self):
        self.set(sda=0)
        self.set(scl=1)
        self.set(sda=1)

    def write(self, path):
        codes = {'scl': '!', 'sda': '"'}
        with open(path, 'w') as vcd:
            vcd.write('$timescale 1ns $end\n$scope module bus $end\n'
                      '$var wire 1 ! scl $end\n$var wire 1 " sda $end\n'
                      '$upscope $end\n$enddefinitions $end\n')
            for time, levels in self.changes:
                vcd.write('#%d\n' % time)
                for wire in ('scl', 'sda'):
                    vcd.write('%d%s\n' % (levels[wire], codes[wire]))
            vcd.write('#%d\n' % (self.time + self.HALF_BIT_NS))


def counter_and_clock_after_wrap(wave, cut=False):
    '''Sets the pointer to 66 in one transaction; reads 66..69 and, past the
    wrap, 0..6 in the next. cut: the read stops inside its first byte.'''
    wave.start()
    wave.byte(0xD0)
    wave.byte(66)
    wave.stop()
    wave.start()
    wave.byte(0xD1)
    if cut:
        wave.byte(0x01, bits=4)
    else:
        data = [0x01, 0x02, 0x03, 0x04, 0x56, 0x34, 0x12, 0x03, 0x15, 0x05, 0x24]
        for i, value in enumerate(data):
            wave.byte(value, ack=i + 1 < len(data))
    wave.stop()


class DecoderOnBenchTraces(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        if not shutil.which('sigrok-cli'):
            raise unittest.SkipTest('sigrok-cli is not installed (scripts/setup)')
        cls.scratch = tempfile.mkdtemp()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def record(self, name, command, env=None, status=0):
        '''Runs command on the bench, recording the bus: (stdout, trace).'''
        trace = os.path.join(self.scratch, name + '.vcd')
        environment = {k: v for k, v in os.environ.items() if k not in BENCH_VARIABLES}
        environment.update({'WIRELINK_BACKEND': 'sim', 'WIRELINK_SIM_TRACE': trace})
        environment.update(env or {})
        run = subprocess.run(command, env=environment, capture_output=True, text=True, timeout=60)
        self.assertEqual(run.returncode, status, '%s: %s' % (command, run.stderr))
        return run.stdout, trace

    def decode(self, trace, shown, options='', i2c_options=''):
        '''The decoder's texts of the annotation classes or rows shown.'''
        run = subprocess.run(
            ['sigrok-cli', '-I', VCD_INPUT, '-i', trace,
             '-P', 'i2c:scl=scl:sda=sda%s,horalux%s' % (i2c_options, options), '-A', 'horalux=' + shown],
            capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stderr, '', 'sigrok-cli complained')
        return [line.split(': ', 1)[1] for line in run.stdout.splitlines()
                if line.startswith('horalux-1: ')]

    def held_lines(self, trace):
        '''The line watcher's warnings.'''
        run = subprocess.run(
            ['sigrok-cli', '-I', VCD_INPUT, '-i', trace, '-P', 'horalux_lines:scl=scl:sda=sda',
             '-A', 'horalux_lines=warnings'], capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        return [line.split(': ', 1)[1] for line in run.stdout.splitlines()
                if line.startswith('horalux_lines-1: ')]

    def assert_every_byte_named(self, trace):
        '''Each byte that i2c decodes gets a register, pointer or address.'''
        run = subprocess.run(
            ['sigrok-cli', '-I', VCD_INPUT, '-i', trace, '-P', 'i2c:scl=scl:sda=sda,horalux',
             '-A', 'i2c=address-read:address-write:data-read:data-write,horalux=registers'],
            capture_output=True, text=True, timeout=120)
        lines = run.stdout.splitlines()
        bus_bytes = [line for line in lines if re.match(r'i2c-1: (Address|Data) ', line)]
        named = [line for line in lines if line.startswith('horalux-1: ')]
        self.assertGreater(len(bus_bytes), 0)
        self.assertEqual(len(named), len(bus_bytes), '\n'.join(lines))
        self.assertFalse([line for line in named if 'Register ?' in line])

    def horalux(self, *args):
        return [HORALUX] + list(args)

    # ---- the cases

    def test_cases(self):
        ram_file = os.path.join(self.scratch, 'ram.bin')
        with open(ram_file, 'wb') as image:
            image.write(RAM_IMAGE)
        set_clock = ['Set Seconds 56', 'Set Minutes 34', None, 'Set Day of week 3 (Wednesday)',
                     'Set Day 15', 'Set Month 05', 'Set Year 2024']

        # name, command, bench environment, exit status, expected texts by
        # class or row (a function of the command's output where the chip
        # decides), the warnings exactly.
        cases = [
            ('clock_24h', self.horalux('clock', '--set', '2024-05-15 12:34:56'), {}, 0, {
                'register-op': lambda out: [t if t else 'Set Hours 12 (24-hour)' for t in set_clock],
                'clock': lambda out: ['Clock ' + out.split('read back ')[1].strip()],
                'field/HOURS': lambda out: ['24-hour (HOURS bit 6)', 'HOURS 12'] * 2,
            }, []),
            ('clock_12h_pm', self.horalux('clock', '--set', '2024-05-15 11:34:56 PM'), {}, 0, {
                'register-op': lambda out: [t if t else 'Set Hours 11 PM (12-hour)' for t in set_clock],
                'clock': lambda out: ['Clock ' + out.split('read back ')[1].strip()],
                'field/HOURS': lambda out: ['12-hour (HOURS bit 6)', 'PM (HOURS bit 5)', 'HOURS 11'] * 2,
            }, []),
            ('clock_shown', self.horalux('clock'), {}, 0, {
                'clock': lambda out: ['Clock ' + out.strip()],
            }, []),
            ('ram_write_56', self.horalux('ram', '--load', ram_file, '-y'), {}, 0, {
                'ram': lambda out: ['RAM write at 0x%02X, 4 bytes' % reg for reg in range(8, 64, 4)]
                + ['RAM read at 0x08, 56 bytes'],
                'reg-write': lambda out: ['Write RAM 0x%02X: 0x%02X' % (8 + i, value)
                                          for i, value in enumerate(RAM_IMAGE)],
                'transaction': lambda out: ['Write 4 bytes to RAM 0x%02X, sub-address 0' % reg
                                            for reg in range(8, 64, 4)]
                + ['Read 56 bytes from RAM 0x08, sub-address 0'],
            }, []),
            ('full_read', self.horalux('dump'), {}, 0, {
                'clock': lambda out: ['Clock %s-%s-%s %s' % (
                    *reversed(field(out, 'Date (dd/MM/yyyy)').split('/')), field(out, 'Time (hh:mm:ss)'))],
                'temperature': lambda out: ['Temperature ' + field(out, 'Temperature')],
                'counter': lambda out: ['Counter ' + field(out, 'Accumulative').split()[0]],
                'register-op': lambda out: ['Control ' + field(out, 'Control').split()[0]],
                'ram': lambda out: ['RAM read at 0x08, 56 bytes'],
                'register-names': lambda out: register_names(),
            }, []),
            ('write_register_64', [SEND_BYTE, '64', '0x12'], {}, 0, {
                'register-op': lambda out: ['Ignored write of 0x12 to Temperature high'],
            }, ['Temperature high (0x40) is read-only: the write is ignored']),
            ('bcd_minutes', self.horalux('set', '1', '0x7A', '-y'), {}, 0, {
                'register-op': lambda out: ['Set Minutes 80', 'Minutes 80'],
            }, ['Minutes 0x7A: not BCD 00-59'] * 2),
            ('seconds_bit_7', self.horalux('set', '0', '0xD9', '-y'), {}, 0, {
                'field': lambda out: ['SECONDS bit 7: 1', 'SECONDS 59', 'SECONDS bit 7: 1',
                                      'SECONDS %02d' % from_bcd(int(out.split()[-1], 16) & 0x7F)],
            }, ['SECONDS bit 7 is set: a flag of the chip, not part of the seconds'] * 2),
            ('sub_address_3', self.horalux('dump', '--sub', '3'), {'WIRELINK_SIM_SUBADDRESS': '3'}, 0, {
                'address': lambda out: ['Address 0xD6: write, sub-address 3',
                                        'Address 0xD7: read, sub-address 3'],
                'transaction': lambda out: ['Read 70 bytes from Seconds (0x00), sub-address 3'],
            }, []),
            ('absent', self.horalux('get', '0', '--retries', '0'), {'WIRELINK_SIM_FAULT': 'absent'}, 2, {
                'transaction': lambda out: ['No answer at 0xD0 (sub-address 0)'],
                'registers': lambda out: ['Address 0xD0: write, sub-address 0'],
            }, ['Address 0xD0 not acknowledged: no chip at sub-address 0']),
            ('data_refused', self.horalux('set', '8', '0x11', '-y', '--retries', '0'),
             {'WIRELINK_SIM_FAULT': 'nack-data=1'}, 2, {
                'transaction': lambda out: ['Write 0 bytes to RAM 0x08, sub-address 0 (refused)'],
            }, ['Byte 0x11 for RAM 0x08 not acknowledged: not written']),
            ('interrupted_read', self.horalux('get', '5'), {'WIRELINK_SIM_FAULT': 'interrupted-read'}, 0, {
                'registers': lambda out: ['Address 0xD0: write, sub-address 0', 'Register pointer 0x05 (Month)',
                                          'Address 0xD1: read, sub-address 0',
                                          'Month: 0x%02X' % int(out.split()[0], 16)],
                'transaction': lambda out: ['Read 1 byte from Month (0x05), sub-address 0'],
            }, []),
        ]
        for name, command, env, status, expected, warnings in cases:
            with self.subTest(name):
                out, trace = self.record(name, command, env, status)
                for shown, texts in expected.items():
                    if shown == 'register-names':  # the bytes read, named
                        got = [text.rsplit(': ', 1)[0] for text in self.decode(trace, 'reg-read')]
                    elif '/' in shown:  # the texts of a class that hold a word
                        shown_class, word = shown.split('/')
                        got = [text for text in self.decode(trace, shown_class) if word in text]
                    else:
                        got = self.decode(trace, shown)
                    self.assertEqual(got, texts(out), '%s: %s' % (name, shown))
                self.assertEqual(self.decode(trace, 'warnings'), warnings, name)
                if status == 0:
                    self.assert_every_byte_named(trace)

    def test_options(self):
        out, trace = self.record('options', self.horalux('clock', '--set', '2024-05-15 12:34:56'))
        self.assertEqual(self.decode(trace, 'clock', ':year_base=1900'), ['Clock 1924-05-15 12:34:56'])
        unshifted = ':address_format=unshifted'
        self.assertEqual(self.decode(trace, 'operations', unshifted, i2c_options=unshifted),
                         self.decode(trace, 'operations'))
        # Told the other form, the decoder takes no address for the chip's.
        self.assertEqual(self.decode(trace, 'operations', i2c_options=unshifted), [])
        self.assertEqual(self.decode(trace, 'address', ':sub=0')[:1], ['Address 0xD0: write, sub-address 0'])
        self.assertEqual(self.decode(trace, 'transactions:operations:registers:fields:warnings', ':sub=1'), [])

    def test_held_sda(self):
        held = ['SDA held low: SCL clocks, but no START or STOP can be sent']
        cases = [
            ('stuck_sda', self.horalux('get', '0', '--retries', '0'), {'WIRELINK_SIM_FAULT': 'stuck-sda'}, 2,
             ['SDA low through 10 SCL clocks from the start of the capture: held, '
              'unless the capture began inside a run of zero bytes']),
            # A chip cut off in a read holds SDA until the library's clocks free it.
            ('cleared_bus', self.horalux('get', '5'), {'WIRELINK_SIM_FAULT': 'interrupted-read'}, 0, []),
            ('full_read', self.horalux('dump'), {}, 0, []),
        ]
        for name, command, env, status, warnings in cases:
            with self.subTest(name):
                _, trace = self.record('held_' + name, command, env, status)
                self.assertEqual(self.held_lines(trace), warnings)

        def pulled_low_after_stop(wave):
            wave.start()
            wave.byte(0xD0, ack=False)
            wave.stop()
            wave.set(scl=0)
            wave.set(sda=0)
            wave.set(scl=1)
            wave.set(scl=0)

        def zero_byte_from_the_capture_start(wave):
            wave.set(scl=0)
            wave.set(sda=0)
            wave.byte(0x00)
            wave.stop()

        for name, draw, warnings in [('pulled_low_after_stop', pulled_low_after_stop, held),
                                     ('zero_byte', zero_byte_from_the_capture_start, [])]:
            with self.subTest(name):
                wave = Wave()
                draw(wave)
                trace = os.path.join(self.scratch, name + '.vcd')
                wave.write(trace)
                self.assertEqual(self.held_lines(trace), warnings)

    def test_drawn_traces(self):
        cases = [
            # The pointer set in one transaction holds for the next, and a read
            # goes on past 69 at 0.
            ('wrap', lambda wave: counter_and_clock_after_wrap(wave), {
                'operations': ['Counter 16909060', 'Clock 2024-05-15 12:34:56'],
                'warnings': [],
            }),
            ('read_cut_short', lambda wave: counter_and_clock_after_wrap(wave, cut=True), {
                'warnings': ['Transaction cut short: a read of no bytes'],
            }),
        ]
        # With the i2c decoder's addresses unshifted, a device at 7-bit 0x34
        # shows as 0x68: its pointer byte must not move the chip's pointer.
        unshifted = ':address_format=unshifted'
        wave = Wave()
        wave.start()
        wave.byte(0x68)
        wave.byte(0x05)
        wave.stop()
        wave.start()
        wave.byte(0xD1)
        wave.byte(0x24, ack=False)
        wave.stop()
        trace = os.path.join(self.scratch, 'other_device.vcd')
        wave.write(trace)
        self.assertEqual(self.decode(trace, 'registers', unshifted, i2c_options=unshifted),
                         ['Address 0xD1: read, sub-address 0', 'Register ?: 0x24'])
        for name, draw, expected in cases:
            with self.subTest(name):
                wave = Wave()
                draw(wave)
                trace = os.path.join(self.scratch, name + '.vcd')
                wave.write(trace)
                for shown, texts in expected.items():
                    self.assertEqual(self.decode(trace, shown), texts, '%s: %s' % (name, shown))


class RegisterMap(unittest.TestCase):
    '''The decoder keeps the chip's facts in Python; the hardware header is
    their home, and the decoder must agree with it.'''

    FACTS = {
        'HORALUX_REGISTER_COUNT': 'REGISTER_COUNT',
        'HORALUX_REG_SECONDS': 'REG_SECONDS', 'HORALUX_REG_MINUTES': 'REG_MINUTES',
        'HORALUX_REG_HOURS': 'REG_HOURS', 'HORALUX_REG_WEEKDAY': 'REG_WEEKDAY',
        'HORALUX_REG_DAY': 'REG_DAY', 'HORALUX_REG_MONTH': 'REG_MONTH',
        'HORALUX_REG_YEAR': 'REG_YEAR', 'HORALUX_REG_CONTROL': 'REG_CONTROL',
        'HORALUX_RAM_FIRST': 'RAM_FIRST', 'HORALUX_RAM_LAST': 'RAM_LAST',
        'HORALUX_REG_TEMPERATURE_HIGH': 'REG_TEMPERATURE_HIGH',
        'HORALUX_REG_TEMPERATURE_LOW': 'REG_TEMPERATURE_LOW',
        'HORALUX_REG_COUNTER_FIRST': 'REG_COUNTER_FIRST', 'HORALUX_REG_COUNTER_LAST': 'REG_COUNTER_LAST',
        'HORALUX_READ_ONLY_FIRST': 'READ_ONLY_FIRST',
        'HORALUX_BUS_ADDRESS_BASE': 'ADDRESS_8BIT_BASE', 'HORALUX_SUB_ADDRESS_LAST': 'SUB_ADDRESS_LAST',
    }

    def test_decoder_agrees_with_the_hardware_header(self):
        header = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..',
                              'hardware', 'include', 'HoraluxHardware.h')
        with open(header) as text:
            defined = {name: int(value, 0) for name, value in
                       re.findall(r'^#define (HORALUX_\w+) (0x[0-9A-Fa-f]+|\d+)u?\b', text.read(), re.M)}
        # pd.py outside libsigrokdecode: a stand-in for its module.
        sys.modules.setdefault('sigrokdecode', types.SimpleNamespace(Decoder=object, OUTPUT_ANN=0))
        sys.path.insert(0, os.path.join(os.environ['SIGROKDECODE_DIR'], 'horalux'))
        try:
            import pd
        finally:
            sys.path.pop(0)
        for name, attribute in self.FACTS.items():
            self.assertEqual(getattr(pd, attribute), defined[name], name)
        self.assertEqual(pd.ADDRESS_7BIT_BASE, defined['HORALUX_BUS_ADDRESS_BASE'] >> 1)


def from_bcd(value):
    return (value >> 4) * 10 + (value & 0x0F)


def field(output, label):
    '''The value after "label:" in horalux dump's output.'''
    match = re.search(r'^%s:\s+(.*)$' % re.escape(label), output, re.M)
    if not match:
        raise AssertionError('no %s in:\n%s' % (label, output))
    return match.group(1).strip()


if __name__ == '__main__':
    if not HORALUX or not SEND_BYTE or not os.environ.get('SIGROKDECODE_DIR'):
        sys.exit('HORALUX, SEND_BYTE and SIGROKDECODE_DIR must be set')
    unittest.main(verbosity=2)
