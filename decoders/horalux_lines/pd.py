# SPDX-License-Identifier: MIT
'''SDA held low outside a transfer, from the lines themselves.'''

import sigrokdecode as srd

# Outside a transfer SDA rests high, so one SCL clock with SDA low and no
# START before it means SDA is held. Where the capture begins with SDA low
# it may have begun inside a transfer: a byte of zeros and its acknowledge
# keep SDA low for nine clocks, which is also as many as the master gives a
# held bus to free itself. One more than that is taken as held, with a text
# that says a run of zero bytes would look the same.
CLOCKS_OUTSIDE_A_TRANSFER = 1
CLOCKS_AT_THE_CAPTURE_START = 10

ANN_HELD = 0


class Decoder(srd.Decoder):
    api_version = 3
    id = 'horalux_lines'
    name = 'Horalux lines'
    longname = 'Horalux bus lines'
    desc = 'SDA of the Horalux bus held low where no transfer can run.'
    license = 'unknown'
    inputs = ['logic']
    outputs = []
    tags = ['Clock/timing', 'IC']
    channels = (
        {'id': 'scl', 'name': 'SCL', 'desc': 'Serial clock line'},
        {'id': 'sda', 'name': 'SDA', 'desc': 'Serial data line'},
    )
    annotations = (
        ('held', 'Held line'),
    )
    annotation_rows = (
        ('warnings', 'Warnings', (ANN_HELD,)),
    )

    def __init__(self):
        self.reset()

    def reset(self):
        # True inside a transfer, False outside, None before the first START
        # or STOP of the capture.
        self.in_transfer = None
        self.held_since = None   # the sample at which SDA went (or was) low
        self.clocks = 0          # SCL clocks since then, outside a transfer
        self.warned = False

    def start(self):
        self.out_ann = self.register(srd.OUTPUT_ANN)

    def sda_low(self, sample):
        self.held_since = sample
        self.clocks = 0
        self.warned = False

    def on_clock(self, sample):
        if self.in_transfer or self.held_since is None or self.warned:
            return
        self.clocks += 1
        needed = (CLOCKS_AT_THE_CAPTURE_START if self.in_transfer is None
                  else CLOCKS_OUTSIDE_A_TRANSFER)
        if self.clocks < needed:
            return
        self.warned = True
        if self.in_transfer is None:
            texts = ['SDA low through %d SCL clocks from the start of the capture: held, '
                     'unless the capture began inside a run of zero bytes' % self.clocks,
                     'SDA held low?', 'SDA?']
        else:
            texts = ['SDA held low: SCL clocks, but no START or STOP can be sent',
                     'SDA held low', 'SDA!']
        self.put(self.held_since, sample, self.out_ann, [ANN_HELD, texts])

    def decode(self):
        scl, sda = self.wait()
        if sda == 0:
            self.sda_low(self.samplenum)
        while True:
            scl, sda = self.wait([{0: 'f'}, {1: 'f'}, {1: 'r'}])
            scl_fell, sda_fell, sda_rose = self.matched
            if sda_fell:
                if scl:
                    self.in_transfer = True  # START
                self.sda_low(self.samplenum)
            elif sda_rose:
                if scl:
                    self.in_transfer = False  # STOP
                self.held_since = None
            elif scl_fell and sda == 0:
                self.on_clock(self.samplenum)
