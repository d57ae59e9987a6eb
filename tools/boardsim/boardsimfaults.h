#ifndef BOARDSIMFAULTS_H
#define BOARDSIMFAULTS_H

#include <QByteArray>

// Misbehaviour of the simulated board (the CAN side uses the fields that do
// not name the serial line). Every field at its
// default value means a well-behaved board. A "k-th" count of 0 is off, 1 means
// every reply.
struct BoardSimFaults
{
    bool silent = false;        // read and record requests, answer nothing
    bool frozen = false;        // read nothing and answer nothing; when released, take what waited, in order
    int replyDelayMs = 0;       // wait before each reply (serial and CAN)
    bool oneAtATime = false;    // take the next request only after answering the last, replyDelayMs after taking it
    int jitterMs = 0;           // add a random 0..jitterMs to each reply's delay
    int dropEvery = 0;          // leave out every k-th reply ...
    quint8 dropCommand = 0;     // ... counting only replies with this command (0: all)
    int lossPercent = 0;        // leave out each reply with this chance
    quint32 seed = 1;           // of the random faults
    int corruptEvery = 0;       // spoil the checksum of every k-th reply
    QByteArray noise;           // bytes written before each reply frame
    bool split = false;         // write each reply in two parts ...
    int splitGapMs = 0;         // ... with this pause between them ...
    int splitAt = 0;            // ... the first this many bytes (0: half the frame)
    int truncateBytes = 0;      // cut this many data bytes off each reply (length and checksum follow)
    bool wrongAddress = false;  // send replies from address 0x03 instead of 0x06
    bool ignoreConnect = false; // CAN: never answer the connect request
    bool pairReplies = false;   // own adapter: hold each reply back and send it in one packet with the next
    bool identityNotStored = false;  // acknowledge identification writes without storing them
    bool identityReadSilent = false; // answer no identification read
    bool exitUnanswered = false;     // the boot loader neither takes nor answers a request to leave it
};

#endif
