'''
The Horalux decoder: follows the i2c decoder's Python output (START, START
REPEAT, ADDRESS READ/WRITE, DATA READ/WRITE, ACK, NACK, BITS, STOP) and the
chip's register pointer, and annotates what the chip does with each byte.
'''

import sigrokdecode as srd

# The chip's registers: 0..69, the pointer wraps from 69 to 0.
REGISTER_COUNT = 70
REG_SECONDS, REG_MINUTES, REG_HOURS, REG_WEEKDAY = 0, 1, 2, 3
REG_DAY, REG_MONTH, REG_YEAR, REG_CONTROL = 4, 5, 6, 7
RAM_FIRST, RAM_LAST = 8, 63
REG_TEMPERATURE_HIGH, REG_TEMPERATURE_LOW = 64, 65
REG_COUNTER_FIRST, REG_COUNTER_LAST = 66, 69
READ_ONLY_FIRST = 64

# Bus addresses 0xD0 + 2 x sub-address; the i2c decoder hands on the 7-bit
# form (0x68-0x6F), or the 8-bit one (0xD0-0xDF) with its address format
# set to unshifted. Only the form the i2c decoder is set to is matched: in
# the other, a device at 7-bit 0x34-0x37 would pass for the chip.
ADDRESS_7BIT_BASE = 0x68
ADDRESS_8BIT_BASE = 0xD0
SUB_ADDRESS_LAST = 7

SECONDS_BIT7 = 0x80
HOURS_12H_BIT = 0x40
HOURS_PM_BIT = 0x20

WEEKDAYS = ('Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday',
            'Saturday', 'Sunday')

# Names of registers 0..7 (long, short) and the program's bit row of each.
CLOCK_REGISTERS = (
    ('Seconds', 'Sec', 'SECONDS'),
    ('Minutes', 'Min', 'MINUTES'),
    ('Hours', 'Hour', 'HOURS'),
    ('Day of week', 'DoW', 'DAY'),
    ('Day', 'Day', 'DATE'),
    ('Month', 'Mon', 'MONTH'),
    ('Year', 'Year', 'YEAR'),
    ('Control', 'Ctrl', 'CONTROL'),
)

# Valid packed-BCD contents of the clock registers: (mask, lowest, highest).
# The hours depend on the 12/24-hour bit and are checked on their own.
BCD_RANGES = {
    REG_SECONDS: (0x7F, 0, 59),
    REG_MINUTES: (0xFF, 0, 59),
    REG_WEEKDAY: (0xFF, 1, 7),
    REG_DAY: (0xFF, 1, 31),
    REG_MONTH: (0xFF, 1, 12),
    REG_YEAR: (0xFF, 0, 99),
}

(ANN_ADDRESS, ANN_POINTER, ANN_REG_READ, ANN_REG_WRITE, ANN_FIELD,
 ANN_CLOCK, ANN_TEMPERATURE, ANN_COUNTER, ANN_RAM, ANN_REGISTER_OP,
 ANN_TRANSACTION, ANN_WARNING) = range(12)


def from_bcd(value):
    # Nibbles above 9 are taken at face value, as the program does.
    return (value & 0x0F) + (value >> 4) * 10


def is_bcd(value):
    return (value & 0x0F) <= 9 and (value >> 4) <= 9


def decode_hours(value):
    '''(hour, twelve-hour mode, PM) of an hours register.'''
    if value & HOURS_12H_BIT:
        return from_bcd(value & 0x1F), True, bool(value & HOURS_PM_BIT)
    return from_bcd(value & 0x3F), False, False


def hours_text(value):
    hour, twelve, pm = decode_hours(value)
    if twelve:
        return '%02d %s (12-hour)' % (hour, 'PM' if pm else 'AM')
    return '%02d (24-hour)' % hour


def bits_text(value):
    return format(value, '08b')


def register_names(reg):
    '''(long, short) name of a register; reg None: the pointer is unknown.'''
    if reg is None:
        return 'Register ?', 'R?'
    if reg <= REG_CONTROL:
        return CLOCK_REGISTERS[reg][0], CLOCK_REGISTERS[reg][1]
    if reg <= RAM_LAST:
        return 'RAM 0x%02X' % reg, '0x%02X' % reg
    if reg == REG_TEMPERATURE_HIGH:
        return 'Temperature high', 'TempH'
    if reg == REG_TEMPERATURE_LOW:
        return 'Temperature low', 'TempL'
    if reg <= REG_COUNTER_LAST:
        byte = REG_COUNTER_LAST - reg
        return ('Counter byte %d (bits %d-%d)' % (byte, byte * 8 + 7, byte * 8),
                'Cnt%d' % byte)
    return 'No register 0x%02X' % reg, 'R0x%02X' % reg


def register_label(reg):
    '''"Month (0x05)" for texts that name a register by number too.'''
    if reg is None:
        return 'an unknown register'
    if RAM_FIRST <= reg <= RAM_LAST:
        return register_names(reg)[0]
    return '%s (0x%02X)' % (register_names(reg)[0], reg)


def block_of(reg):
    '''The part of the chip a register belongs to.'''
    if reg is None:
        return 'unknown'
    if reg <= REG_YEAR:
        return 'clock'
    if reg == REG_CONTROL:
        return 'control'
    if reg <= RAM_LAST:
        return 'ram'
    if reg <= REG_TEMPERATURE_LOW:
        return 'temperature'
    if reg <= REG_COUNTER_LAST:
        return 'counter'
    return 'none'


def bcd_problem(reg, value):
    '''A text when a clock register holds digits out of range, else None.'''
    if reg == REG_HOURS:
        hour_bits = value & (0x1F if value & HOURS_12H_BIT else 0x3F)
        low, high = (1, 12) if value & HOURS_12H_BIT else (0, 23)
        if not is_bcd(hour_bits) or not low <= from_bcd(hour_bits) <= high:
            return 'Hours 0x%02X: not BCD %02d-%02d (%s)' % (
                value, low, high, '12-hour' if value & HOURS_12H_BIT else '24-hour')
        return None
    if reg not in BCD_RANGES:
        return None
    mask, low, high = BCD_RANGES[reg]
    digits = value & mask
    if is_bcd(digits) and low <= from_bcd(digits) <= high:
        return None
    return '%s 0x%02X: not BCD %02d-%02d' % (register_names(reg)[0], value, low, high)


class Segment:
    '''One address byte and what follows it, up to a START or STOP.'''

    def __init__(self, read, sub, ss):
        self.read = read
        self.sub = sub
        self.ss = ss
        self.address_acked = None  # None: no acknowledge bit seen yet
        self.pointer = None        # the register pointer a write set
        self.first_reg = None      # the register of the first data byte
        self.data = []             # (reg, value, ss, es): read, or written and acknowledged
        self.refused = False       # the chip refused a byte of the write


class Decoder(srd.Decoder):
    api_version = 3
    id = 'horalux'
    name = 'Horalux'
    longname = 'Horalux real-time clock'
    desc = 'Horalux real-time-clock chip: clock, control, RAM, temperature, counter.'
    license = 'unknown'
    inputs = ['i2c']
    outputs = []
    tags = ['Clock/timing', 'IC']
    options = (
        {'id': 'sub', 'desc': 'Sub-address to follow', 'default': 'all',
         'values': ('all',) + tuple(str(n) for n in range(SUB_ADDRESS_LAST + 1))},
        {'id': 'year_base', 'desc': 'Year base', 'default': 2000},
        {'id': 'address_format', 'desc': 'Address format of the i2c decoder',
         'default': 'shifted', 'values': ('shifted', 'unshifted')},
    )
    annotations = (
        ('address', 'Address'),
        ('pointer', 'Register pointer'),
        ('reg-read', 'Register read'),
        ('reg-write', 'Register write'),
        ('field', 'Field'),
        ('clock', 'Date and time'),
        ('temperature', 'Temperature'),
        ('counter', 'Counter'),
        ('ram', 'RAM'),
        ('register-op', 'Register operation'),
        ('transaction', 'Transaction'),
        ('warning', 'Warning'),
    )
    annotation_rows = (
        ('transactions', 'Transactions', (ANN_TRANSACTION,)),
        ('operations', 'Operations', (ANN_CLOCK, ANN_TEMPERATURE, ANN_COUNTER,
                                      ANN_RAM, ANN_REGISTER_OP)),
        ('registers', 'Registers', (ANN_ADDRESS, ANN_POINTER, ANN_REG_READ,
                                    ANN_REG_WRITE)),
        ('fields', 'Fields', (ANN_FIELD,)),
        ('warnings', 'Warnings', (ANN_WARNING,)),
    )

    def __init__(self):
        self.reset()

    def reset(self):
        self.pointers = {}        # sub-address -> register pointer (None: unknown)
        self.transaction = None   # (start sample, [Segment]) while a transaction is open
        self.segment = None       # the segment being decoded, if it is the chip's
        self.expect = 'idle'      # idle, address, address-ack, data, data-ack, ignore
        self.pending = None       # the byte awaiting its acknowledge bit
        self.bits = None          # the last BITS: [value, ss, es], bit 0 first

    def start(self):
        self.out_ann = self.register(srd.OUTPUT_ANN)

    def put_ann(self, ss, es, cls, texts):
        self.put(ss, es, self.out_ann, [cls, texts])

    def warn(self, ss, es, texts):
        self.put_ann(ss, es, ANN_WARNING, texts)

    # ---- the bus

    def sub_address(self, address):
        if self.options['address_format'] == 'unshifted':
            if not ADDRESS_8BIT_BASE <= address <= ADDRESS_8BIT_BASE + 2 * SUB_ADDRESS_LAST + 1:
                return None
            sub = (address - ADDRESS_8BIT_BASE) >> 1
        elif ADDRESS_7BIT_BASE <= address <= ADDRESS_7BIT_BASE + SUB_ADDRESS_LAST:
            sub = address - ADDRESS_7BIT_BASE
        else:
            return None
        wanted = self.options['sub']
        if wanted != 'all' and int(wanted) != sub:
            return None
        return sub

    def decode(self, ss, es, data):
        cmd, value = data
        if cmd == 'BITS':
            self.bits = value
        elif cmd == 'START':
            if self.transaction is not None:
                self.end_transaction(ss)
            self.transaction = (ss, [])
            self.expect = 'address'
        elif cmd == 'START REPEAT':
            self.close_segment(ss)
            if self.transaction is None:
                self.transaction = (ss, [])
            self.expect = 'address'
        elif cmd in ('ADDRESS READ', 'ADDRESS WRITE'):
            self.on_address(ss, es, cmd == 'ADDRESS READ', value)
        elif cmd in ('ACK', 'NACK'):
            self.on_acknowledge(ss, es, cmd == 'ACK')
        elif cmd == 'DATA WRITE':
            self.on_data_write(ss, es, value)
        elif cmd == 'DATA READ':
            self.on_data_read(ss, es, value)
        elif cmd == 'STOP':
            self.close_segment(ss)
            if self.transaction is not None:
                self.end_transaction(es)
            self.expect = 'idle'

    def on_address(self, ss, es, read, address):
        self.close_segment(ss)
        if self.transaction is None:
            # The capture began inside a transaction.
            self.transaction = (ss, [])
        sub = self.sub_address(address)
        if sub is None:
            self.segment = None
            self.expect = 'ignore'
            return
        self.segment = Segment(read, sub, ss)
        byte = ADDRESS_8BIT_BASE + 2 * sub + (1 if read else 0)
        way = 'read' if read else 'write'
        self.put_ann(ss, es, ANN_ADDRESS, [
            'Address 0x%02X: %s, sub-address %d' % (byte, way, sub),
            '0x%02X %s' % (byte, way[0].upper()), way[0].upper()])
        self.expect = 'address-ack'

    def on_acknowledge(self, ss, es, acked):
        segment = self.segment
        if segment is None:
            return
        if self.expect == 'address-ack':
            segment.address_acked = acked
            if acked:
                self.expect = 'data'
                return
            byte = ADDRESS_8BIT_BASE + 2 * segment.sub + (1 if segment.read else 0)
            self.warn(ss, es, [
                'Address 0x%02X not acknowledged: no chip at sub-address %d' % (byte, segment.sub),
                'Address NACK', 'NACK'])
            self.expect = 'ignore'
            return
        if self.expect != 'data-ack':
            return
        kind, reg, value, bss, bes = self.pending
        self.pending = None
        self.expect = 'data'
        if segment.read:
            # The master's acknowledge: a NACK ends a read, which is normal.
            return
        if acked:
            if kind == 'data':
                segment.data.append((reg, value, bss, bes))
            return
        segment.refused = True
        # What the chip did with its pointer after a refused byte is unknown.
        self.pointers[segment.sub] = None
        if kind == 'pointer':
            self.warn(ss, es, ['Register pointer 0x%02X not acknowledged' % value,
                               'Pointer NACK', 'NACK'])
        else:
            self.warn(ss, es, [
                'Byte 0x%02X for %s not acknowledged: not written' % (value, register_label(reg)),
                'Data NACK', 'NACK'])
        self.expect = 'ignore'

    def on_data_write(self, ss, es, value):
        segment = self.segment
        if segment is None or segment.read or self.expect != 'data':
            return
        if segment.pointer is None:
            segment.pointer = value
            self.pointers[segment.sub] = value
            self.put_ann(ss, es, ANN_POINTER, [
                'Register pointer 0x%02X (%s)' % (value, register_names(value)[0]),
                'Pointer 0x%02X' % value, 'P'])
            if value >= REGISTER_COUNT:
                self.warn(ss, es, [
                    'Register pointer 0x%02X is beyond the last register (0x%02X)'
                    % (value, REGISTER_COUNT - 1), 'No register', '!'])
            self.pending = ('pointer', None, value, ss, es)
        else:
            reg = self.take_register(segment)
            self.annotate_byte(ss, es, reg, value, write=True)
            self.pending = ('data', reg, value, ss, es)
        self.expect = 'data-ack'

    def on_data_read(self, ss, es, value):
        segment = self.segment
        if segment is None or not segment.read or self.expect != 'data':
            return
        reg = self.take_register(segment)
        self.annotate_byte(ss, es, reg, value, write=False)
        segment.data.append((reg, value, ss, es))
        self.pending = ('data', reg, value, ss, es)
        self.expect = 'data-ack'

    def take_register(self, segment):
        '''The register the pointer names; then advances the pointer.'''
        reg = self.pointers.get(segment.sub)
        if segment.first_reg is None:
            segment.first_reg = reg
        if reg is not None:
            following = reg + 1
            if following == REGISTER_COUNT or following > 0xFF:
                following = 0
            self.pointers[segment.sub] = following
        return reg

    def close_segment(self, ss):
        '''Ends the segment at a START REPEAT or STOP (at sample ss).'''
        segment = self.segment
        self.segment = None
        if segment is None:
            return
        self.pending = None
        # The i2c decoder drops a byte cut short by a START or STOP.
        if segment.read and segment.address_acked and not segment.data:
            self.warn(segment.ss, ss, ['Transaction cut short: a read of no bytes',
                                       'Cut short', '!'])
        if self.transaction is not None:
            self.transaction[1].append(segment)
        self.annotate_operations(segment)

    def end_transaction(self, es):
        ss, segments = self.transaction
        self.transaction = None
        if not segments:
            return
        texts = [self.segment_text(segments, i) for i in range(len(segments))]
        texts = [t for t in texts if t]
        if texts:
            long_text = '; '.join(texts)
            short = 'Read' if any(s.read for s in segments) else 'Write'
            self.put_ann(ss, es, ANN_TRANSACTION, [long_text, short, short[0]])

    def segment_text(self, segments, index):
        segment = segments[index]
        byte = ADDRESS_8BIT_BASE + 2 * segment.sub + (1 if segment.read else 0)
        if segment.address_acked is False:
            return 'No answer at 0x%02X (sub-address %d)' % (byte, segment.sub)
        count = len(segment.data)
        where = 'sub-address %d' % segment.sub
        if segment.read:
            if segment.first_reg is None:
                return 'Read %d byte%s, register unknown, %s' % (
                    count, '' if count == 1 else 's', where)
            return 'Read %d byte%s from %s, %s' % (
                count, '' if count == 1 else 's', register_label(segment.first_reg), where)
        if segment.pointer is None:
            return 'Address only, %s' % where
        if count == 0 and not segment.refused:
            following = segments[index + 1] if index + 1 < len(segments) else None
            if following is not None and following.read and following.sub == segment.sub:
                return ''  # the read that follows names the register
            return 'Set register pointer to %s, %s' % (register_label(segment.pointer), where)
        text = 'Write %d byte%s to %s, %s' % (
            count, '' if count == 1 else 's', register_label(segment.pointer), where)
        if segment.refused:
            text += ' (refused)'
        return text

    # ---- one byte

    def bit_span(self, ss, es, high, low):
        bits = self.bits
        if bits is None or len(bits) != 8:
            return ss, es
        return bits[high][1], bits[low][2]

    def annotate_byte(self, ss, es, reg, value, write):
        long_name, short_name = register_names(reg)
        if write:
            texts = ['Write %s: 0x%02X' % (long_name, value),
                     'W %s 0x%02X' % (short_name, value), '%02X' % value]
        else:
            texts = ['%s: 0x%02X' % (long_name, value),
                     '%s 0x%02X' % (short_name, value), '%02X' % value]
        self.put_ann(ss, es, ANN_REG_WRITE if write else ANN_REG_READ, texts)
        if reg is None:
            return
        self.annotate_fields(ss, es, reg, value)
        if write and READ_ONLY_FIRST <= reg < REGISTER_COUNT:
            self.warn(ss, es, ['%s is read-only: the write is ignored' % register_label(reg),
                               'Read-only', '!'])
        problem = bcd_problem(reg, value)
        if problem:
            self.warn(ss, es, [problem, 'Bad BCD', '!'])
        if reg == REG_SECONDS and value & SECONDS_BIT7:
            hs, he = self.bit_span(ss, es, 7, 7)
            self.warn(hs, he, ['SECONDS bit 7 is set: a flag of the chip, not part of the seconds',
                               'Bit 7 set', '!'])

    def annotate_fields(self, ss, es, reg, value):
        fields = []
        if reg == REG_SECONDS:
            fields.append((7, 7, ['SECONDS bit 7: %d' % (value >> 7),
                                  'b7=%d' % (value >> 7), '%d' % (value >> 7)]))
            fields.append((6, 0, ['SECONDS %02d' % from_bcd(value & 0x7F),
                                  '%02d' % from_bcd(value & 0x7F)]))
        elif reg == REG_HOURS:
            hour, twelve, pm = decode_hours(value)
            fields.append((6, 6, ['%s (HOURS bit 6)' % ('12-hour' if twelve else '24-hour'),
                                  '12h' if twelve else '24h']))
            if twelve:
                fields.append((5, 5, ['%s (HOURS bit 5)' % ('PM' if pm else 'AM'),
                                      'PM' if pm else 'AM']))
                fields.append((4, 0, ['HOURS %02d' % hour, '%02d' % hour]))
            else:
                fields.append((5, 0, ['HOURS %02d' % hour, '%02d' % hour]))
        elif reg == REG_WEEKDAY:
            day = from_bcd(value)
            name = WEEKDAYS[day - 1] if 1 <= day <= 7 else '?'
            fields.append((7, 0, ['DAY %d (%s)' % (day, name), '%d' % day]))
        elif reg in (REG_MINUTES, REG_DAY, REG_MONTH):
            row = CLOCK_REGISTERS[reg][2]
            fields.append((7, 0, ['%s %02d' % (row, from_bcd(value)), '%02d' % from_bcd(value)]))
        elif reg == REG_YEAR:
            year = self.options['year_base'] + from_bcd(value)
            fields.append((7, 0, ['YEAR %d' % year, '%d' % year]))
        elif reg == REG_CONTROL:
            for bit in range(7, -1, -1):
                level = (value >> bit) & 1
                fields.append((bit, bit, ['CONTROL bit %d: %d' % (bit, level),
                                          'b%d=%d' % (bit, level), '%d' % level]))
        for high, low, texts in fields:
            fs, fe = self.bit_span(ss, es, high, low)
            self.put_ann(fs, fe, ANN_FIELD, texts)

    # ---- whole operations

    def annotate_operations(self, segment):
        '''What the segment did, a run of registers of one part at a time.'''
        data = segment.data
        write = not segment.read
        i = 0
        while i < len(data):
            block = block_of(data[i][0])
            j = i + 1
            while (j < len(data) and block_of(data[j][0]) == block
                   and data[j - 1][0] is not None and data[j][0] == data[j - 1][0] + 1):
                j += 1
            self.annotate_run(block, data[i:j], write)
            i = j

    def annotate_run(self, block, run, write):
        regs = [reg for reg, _, _, _ in run]
        values = {reg: value for reg, value, _, _ in run}
        ss, es = run[0][2], run[-1][3]
        verb = 'write' if write else 'read'
        if block == 'clock':
            self.annotate_clock_run(run, write)
        elif block == 'ram':
            count = len(run)
            self.put_ann(ss, es, ANN_RAM, [
                'RAM %s at 0x%02X, %d byte%s' % (verb, regs[0], count, '' if count == 1 else 's'),
                'RAM %s 0x%02X+%d' % (verb[0].upper(), regs[0], count), 'RAM'])
        elif write and block in ('temperature', 'counter'):
            for reg, value, bss, bes in run:
                self.put_ann(bss, bes, ANN_REGISTER_OP, [
                    'Ignored write of 0x%02X to %s' % (value, register_names(reg)[0]),
                    'Ignored', '!'])
        elif block == 'temperature' and regs == [REG_TEMPERATURE_HIGH, REG_TEMPERATURE_LOW]:
            word = values[REG_TEMPERATURE_HIGH] * 256 + values[REG_TEMPERATURE_LOW]
            self.put_ann(ss, es, ANN_TEMPERATURE, [
                'Temperature %.2f' % (word / 100.0), '%.2f' % (word / 100.0)])
        elif block == 'counter' and regs == list(range(REG_COUNTER_FIRST, REG_COUNTER_LAST + 1)):
            counter = 0
            for reg in regs:
                counter = counter * 256 + values[reg]
            self.put_ann(ss, es, ANN_COUNTER, ['Counter %d' % counter, '%d' % counter])
        elif block == 'control':
            value = values[REG_CONTROL]
            self.put_ann(ss, es, ANN_REGISTER_OP, [
                '%sControl %s' % ('Set ' if write else '', bits_text(value)), bits_text(value)])
        elif block in ('unknown', 'none'):
            count = len(run)
            where = ('register unknown' if block == 'unknown'
                     else 'beyond the registers at 0x%02X' % regs[0])
            self.put_ann(ss, es, ANN_REGISTER_OP, [
                '%s %d byte%s, %s' % (verb.capitalize(), count, '' if count == 1 else 's', where),
                '%d bytes' % count, '?'])
        else:
            # Part of the temperature word or counter.
            for reg, value, bss, bes in run:
                self.put_ann(bss, bes, ANN_REGISTER_OP, [
                    '%s 0x%02X' % (register_names(reg)[0], value), '%02X' % value])

    def annotate_clock_run(self, run, write):
        regs = [reg for reg, _, _, _ in run]
        values = {reg: value for reg, value, _, _ in run}
        prefix = 'Set ' if write else ''
        if regs == list(range(REG_SECONDS, REG_YEAR + 1)):
            text = '%s %s' % (self.date_text(values), self.time_text(values))
            self.put_ann(run[0][2], run[-1][3], ANN_CLOCK,
                         ['%sClock %s' % (prefix, text), text])
            return
        i = 0
        while i < len(run):
            if regs[i:i + 3] == [REG_SECONDS, REG_MINUTES, REG_HOURS]:
                text = self.time_text(values)
                self.put_ann(run[i][2], run[i + 2][3], ANN_CLOCK,
                             ['%sTime %s' % (prefix, text), text])
                i += 3
            elif regs[i:i + 4] == [REG_WEEKDAY, REG_DAY, REG_MONTH, REG_YEAR]:
                text = self.date_text(values)
                self.put_ann(run[i][2], run[i + 3][3], ANN_CLOCK,
                             ['%sDate %s' % (prefix, text), text])
                i += 4
            else:
                reg, value, bss, bes = run[i]
                self.put_ann(bss, bes, ANN_REGISTER_OP, [
                    '%s%s %s' % (prefix, register_names(reg)[0], self.clock_value_text(reg, value)),
                    self.clock_value_text(reg, value)])
                i += 1

    def clock_value_text(self, reg, value):
        if reg == REG_SECONDS:
            return '%02d' % from_bcd(value & 0x7F)
        if reg == REG_HOURS:
            return hours_text(value)
        if reg == REG_WEEKDAY:
            day = from_bcd(value)
            return '%d (%s)' % (day, WEEKDAYS[day - 1] if 1 <= day <= 7 else '?')
        if reg == REG_YEAR:
            return '%d' % (self.options['year_base'] + from_bcd(value))
        return '%02d' % from_bcd(value)

    def time_text(self, values):
        hour, twelve, pm = decode_hours(values[REG_HOURS])
        text = '%02d:%02d:%02d' % (hour, from_bcd(values[REG_MINUTES]),
                                   from_bcd(values[REG_SECONDS] & 0x7F))
        if twelve:
            text += ' PM' if pm else ' AM'
        return text

    def date_text(self, values):
        return '%02d-%02d-%02d' % (self.options['year_base'] + from_bcd(values[REG_YEAR]),
                                   from_bcd(values[REG_MONTH]), from_bcd(values[REG_DAY]))
