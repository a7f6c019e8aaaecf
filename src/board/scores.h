// Scores that mean more than an evaluation, all from the side to move's
// view (a pawn is worth 1000).  The root is ply 1: a side mated at ply p
// scores matedIn(p), the side that mates it mateIn(p).
#pragma once

// Mate at ply 0, before the root: beyond every score of a search (think
// returns matedIn(0) when the side to move is mated already).
constexpr int kMate = 65536;
// Scores at or beyond this magnitude are mates (400 plies below kMate).
constexpr int kMateBound = 65136;
// One beyond every score: the bounds of a full window.
constexpr int kInfinity = 65537;

constexpr int matedIn(int ply) { return ply - kMate; }
constexpr int mateIn(int ply) { return kMate - ply; }
// The root's score when its move mates at once (the reply is mated at ply 2).
constexpr int kMateInOne = mateIn(2);

// The quiescence result where the side to move can take the king: beyond
// every window, so the move that left the king en prise is refuted.
constexpr int kKingCaptureScore = 99999999;

// A root move that has no MultiPV score yet (below every window).
constexpr int kNoScore = -70000;
// The best root score before an iteration has given one.
constexpr int kNoBestScore = -200000;

// think's result when it played a book move; also the last move's score
// after "new", so that the first search is timed as after a book move.
constexpr int kBookMoveScore = -9999;

// WinBoard shows a mate as this less the distance in plies (mateIn(p)
// becomes kWinboardMate - p).
constexpr int kWinboardMate = 32768;
