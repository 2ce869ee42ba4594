# SPDX-License-Identifier: MIT
'''
The Horalux bus's two lines, watched for SDA held low where no transfer can
run. A device that holds SDA (a chip cut off in the middle of a read, a line
shorted to ground, a missing pull-up) stops every START and STOP, so the i2c
decoder, and the chip's decoder stacked on it, see nothing at all; this
decoder reads the lines themselves and puts a warning where the master
clocks SCL while SDA stays low outside a transfer.

Use it beside the i2c decoder, on the same two channels.
'''

from .pd import Decoder
