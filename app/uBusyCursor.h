// uBusyCursor: the hourglass for the whole application while an object of
// TBusyCursor lives.
//
//     {
//         TBusyCursor hourglass;
//         ...long work on the GUI thread...
//     }   // the cursor is back, however the block ended
//
// Cursors stack: a nested hourglass is taken off again by its own end, and the
// cursor before the outermost one comes back at the outermost end.
#ifndef UBUSYCURSOR_H
#define UBUSYCURSOR_H

class TBusyCursor {
 public:
  TBusyCursor();
  ~TBusyCursor();

  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

#endif  // UBUSYCURSOR_H
