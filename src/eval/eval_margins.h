// The margins of the evaluation and the scores of its piece terms, each
// with the reason for its value (a pawn is worth 1000; the piece terms'
// tables stay beside their loops in pieces.cpp).  The quiescence search
// reads the perpetual-check guard too.
#pragma once

// ------------------------------------------------------------ driver

// A side that has given check with each of its last eight moves (four in
// version 6.0) while it stands more than two pawns below the draw-offer
// window is probably giving perpetual check: its deficit counts a quarter,
// since the checks may save it.  The quiescence search evaluates such a
// position in full instead of judging it by material.
constexpr int kPerpetualCheckMoves = 8;
constexpr int kPerpetualCheckMovesTolvane6 = 4;
constexpr int kPerpetualCheckDeficit = 2000;
// The plies back to the first of those checks.
constexpr int kPerpetualCheckPlies = 2 * kPerpetualCheckMoves - 1;

// The lazy exit's margin around the caller's window: the base while much
// material is on; more when one side has all the pawns and the other is
// not behind (the pawns may yet decide); far more with seven blocked pawn
// pairs (a locked position, where the piece terms outweigh material); less
// otherwise, since with less material on the board the piece terms are
// smaller.
constexpr int kLazyMarginOneSidedPawns = 400;
constexpr int kLazyMarginBlockedPawns = 3000;
constexpr int kLazyMarginBlockedPairs = 7;
constexpr int kLazyMarginReduction = 400;

// Long reversible sequences drift toward the draw: in the endgame, past
// this many half-moves without a capture or pawn move the score moves
// toward zero by two per half-move, from the next threshold on it is first
// cut to two thirds, past the last one halved.
constexpr int kFiftyMoveDampingFrom = 20;
constexpr int kFiftyMoveTwoThirdsFrom = 26;
constexpr int kFiftyMoveHalvedAfter = 30;

// ------------------------------------------------------------ all pieces

// A square next to the enemy king that a piece reaches: the attack the
// king-safety terms build on (halved for a side without a queen late in
// the game).
constexpr int kKingZoneSquareBonus = 50;
// A piece that attacks a weak enemy pawn (isolated or undefended), or a
// king next to one: a target to win; doubled for a rook when the enemy has
// only a rook, and for the king when the enemy has no piece, to defend it.
constexpr int kWeakSquareBonus = 70;
constexpr int kWeakSquareBonusUndefended = 140;
// A rook or queen with a rook, queen or bishop behind it on the line on
// which it reaches the enemy king's zone: two pieces strike at once.
constexpr int kBatteryBonus = 200;

// ------------------------------------------------------------ knights

// A square outside the outpost table still counts as an outpost worth this
// much near the enemy king while the side has its queen: the knight joins
// the attack.
constexpr int kKnightOutpostNearKing = 100;
// A pawn-defended outpost knight that no enemy pawn can ever drive away,
// on a file without own pawns, early in the game: it holds its square for
// good; more on a central file from the fifth rank on, defended by two
// pawns in a semi-closed position.
constexpr int kKnightSupportedCentralOutpost = 255;
constexpr int kKnightSupportedOutpost = 170;
// A central outpost knight in a blocked centre, against a queen and a
// bishop but no knight, weighs the own king's danger this many times: no
// enemy knight can trade it off, and it guards that king's centre.
constexpr int kKnightOutpostDangerWeight = 12;
// A knight off an outpost in a semi-closed position, with a central enemy
// hole that no enemy bishop covers: it has an outpost to go to.
constexpr int kKnightHoleInReach = 50;
// Queen and knight against queen and a minor piece (12 units each): the
// knight completes the queen's attack better than a bishop.
constexpr int kKnightWithQueen = 300;
// A knight in a corner whose two ways out are both lost: a piece lost
// (twice that against a queen or rook, which can go and win it), and the
// same again when it is attacked and not defended.
constexpr int kTrappedKnight = 1000;
constexpr int kTrappedKnightHeavy = 2000;
constexpr int kTrappedKnightAttacked = 1000;

// ------------------------------------------------------------ bishops

// A bishop shut in behind enemy pawns on a6/h6 or a7/h7: hard to free
// with one pawn in front, lost with two.
constexpr int kBishopShutIn = 500;
constexpr int kBishopTrapped = 2000;
// A bishop that reaches none of the sixteen central squares.
constexpr int kBishopOffCentre = 60;
// The bishop pair's base, added to four fifths of the open-position
// bishop bonus: two bishops cover both square colours.
constexpr int kBishopPairBase = 180;
// A lone bishop and the square colours of the pawns, per pawn: own pawns
// on its colour hem it in, enemy pawns on its colour are its targets; a
// blocked enemy pawn on the other colour is out of its reach.  With
// opposite bishops it counts, twice as much, for the side with fewer pawns.
constexpr int kBishopPawnColour = 20;
constexpr int kBishopBlockedPawn = 40;
constexpr int kOppositeBishopPawnColour = 40;

// ------------------------------------------------------------ rooks

// A rook on the seventh rank with the enemy king on the eighth or enemy
// pawns on the seventh (half of it late in the game without the king
// there); a second rook joining it there against the king on the eighth;
// a rook on the eighth beside the enemy king.
constexpr int kRookSeventh = 210;
constexpr int kRookSeventhLate = 105;
constexpr int kRooksDoubledSeventh = 210;
constexpr int kRookEighth = 140;
// A rook on an outpost (b5-g6, pawn-defended, no enemy pawn can drive it
// off), more on the sixth rank in the centre.
constexpr int kRookOutpost = 85;
constexpr int kRookCentralOutpost = 170;
// A rook on a file with no own pawn in front, beside or near the enemy
// king's file, while the side has a queen: doubled once the enemy has
// castled or lost the right (the king stays there), and the same again
// with the queen in front of it on the file.
constexpr int kRookKingFile = 90;
constexpr int kRookKingFileCastlingLeft = 45;
// Open and half-open files: a rook's road into the enemy camp, worth more
// for the second of two rooks on it early in the game, and more again on
// a half-open file against a weak enemy pawn.
constexpr int kRookOpenFile = 150;
constexpr int kRooksDoubledOpenFile = 250;
constexpr int kRookHalfOpenFile = 90;
constexpr int kRooksDoubledHalfOpenFile = 50;
constexpr int kRooksDoubledWeakFile = 100;
// Two rooks that see each other defend each other.
constexpr int kRooksConnected = 100;

// ------------------------------------------------------------ queens

// Every queen, on top of its mobility: it offsets the -100 that the
// sliders' mobility table gives any slider with two squares or more, since
// a queen is never short of squares.
constexpr int kQueenBase = 100;
// A queen on the seventh rank with the enemy king on the sixth or above,
// more while much material is off.
constexpr int kQueenSeventh = 50;
constexpr int kQueenSeventhLate = 100;
// Against a king in more danger than the own one by this margin (the king
// safety terms' units), castled or without the right: by the attacking
// pieces (one, two, more), halved late in the game, and more early for a
// storm of more than three attackers at a king below its seventh rank.
constexpr int kQueenAttackDangerMargin = 12;
constexpr int kQueenAttack = 75;
constexpr int kQueenAttackTwoPieces = 150;
constexpr int kQueenAttackMorePieces = 300;
constexpr int kQueenStorm = 300;
// A queen that sees both rooks on its file, early in the game, where the
// file is open or holds a weak enemy pawn: three heavy pieces on one road.
constexpr int kQueenAndRooksOnFile = 250;
// A queen within two squares of the enemy king with two attacking pieces
// (more with three or more), halved at three squares, halved again late in
// the game; within two squares a storm counts as above.
constexpr int kQueenNearKingTwoPieces = 300;
constexpr int kQueenNearKingMorePieces = 600;

// ------------------------------------------------------------ others

// A knight or bishop on a file between an enemy rook and its own rook or
// queen is pinned against the piece behind it (a loss); one between its
// own defended rook and the enemy queen threatens a discovered attack on
// the queen (a gain).  Twice as much on the seventh rank.
constexpr int kMinorFileRookPin = 350;
constexpr int kMinorFileRookPinSeventh = 700;
// The endgame king: in an ending without passers and with at most a minor
// piece on the board, a side with a weak pawn and no pawn that can advance
// safely can only wait, and may run out of moves; in a minor-piece ending,
// a king in front of the enemy's two pawns against its own one holds them.
constexpr int kBlockedEnding = 200;
constexpr int kKingBeforePawns = 500;
