// Scores that mean more than an evaluation, all from the side to move's
// view (a pawn is worth 1000).  The root is ply 1: a side mated at ply p
// scores matedIn(p), the side that mates it mateIn(p).
#pragma once

// Mate at ply 0, before the root: beyond every score of a search (think
// returns matedIn(0) when the side to move is mated already).
constexpr int kMate = 65536;
// Scores at or beyond this magnitude are mates (400 plies below kMate).
constexpr int kMateBound = 65136;

constexpr int matedIn(int ply) { return ply - kMate; }
constexpr int mateIn(int ply) { return kMate - ply; }
// The root's score when its move mates at once (the reply is mated at ply 2).
constexpr int kMateInOne = mateIn(2);

// Three bounds beyond every score, each for its own use, in rising order.
//
// One beyond every score a search returns (kMate is mate before the root):
// the bounds of a full search window, outside which no result can fall.
constexpr int kInfinity = 65537;
// The window of a call that wants the whole evaluation (root ordering,
// recognized endings, score dumps): far enough beyond every score that the
// lazy exit never applies, and unlike any search window, so that evaluate
// tells such a call apart and raises no positional margin from it.
constexpr int kFullWindow = 99999;
// The quiescence result where the side to move can take the king: beyond
// every window, kFullWindow's too, so the move that left the king en prise
// is refuted whatever the parent's bounds.
constexpr int kKingCaptureScore = 99999999;
static_assert(kMate < kInfinity && kInfinity < kFullWindow && kFullWindow < kKingCaptureScore);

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
