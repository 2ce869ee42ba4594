'''
Stacked on the i2c decoder: the Horalux real-time-clock chip at the bus
addresses 0xD0-0xDF (sub-addresses 0-7), register by register.

The chip keeps a register pointer: the first byte of a write sets it, every
byte written or read after that advances it, and it wraps from 69 to 0. The
decoder follows it across transactions and repeated STARTs per sub-address,
and names every byte with its register: the clock (0-6), the control
register (7), RAM (8-63), the temperature word (64, 65, big-endian,
hundredths of a degree) and the 32-bit counter (66-69, big-endian).

Rows: Transactions, Operations (the date and time, temperature, counter and
RAM runs as the chip sees them), Registers (each byte), Fields (the bits of
the clock and control registers) and Warnings (writes to the read-only
registers 64-69, BCD digits out of range, SECONDS bit 7 set, bytes not
acknowledged, transactions cut short).

The option address_format says which form the i2c decoder gives: shifted
(its default, 0x68-0x6F) or unshifted (0xD0-0xDF). Only that form is taken
for the chip. A bus held low shows nothing here: see horalux_lines.
'''

from .pd import Decoder
