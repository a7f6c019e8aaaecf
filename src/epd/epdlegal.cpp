/*
 * Turns the pseudo-legal moves of the kit's position into a list of legal ones, marked for
 * notation, mate and stalemate, and judges whole positions. Legality is found by making each move
 * on the shared board and taking it back, so each EPDExecute needs its EPDRetractMove.
 * EPDGenerateLegal runs the steps in order, and the checkmate, stalemate and mate-in-one tests
 * start with it, replacing the current move list. The material and validity tests only read the
 * board.
 */
#include "epd/epdlegal.h"

#include <initializer_list>
#include <utility>

#include "epd/epdkit.h"

namespace {

// True when the side to move has a pseudo-legal reply that does not leave
// its king attacked (generates at the current ply).
bool hasLegalReply() {
  EPDGeneratePL();
  const int count = EPDMoveCount();
  for (int i = 0; i < count; ++i) {
    EPDMove* reply = EPDMoveSlot(i);
    EPDExecute(reply);
    const bool illegal = reply->flags & epdFlagIllegal;
    // Taken back before either way out, so the caller finds its position unchanged.
    EPDRetractMove(reply);
    if (!illegal) return true;
  }
  return false;
}

}  // namespace

// EPDExecute sets the illegal flag on the move, and the flag outlasts the retraction; that is all
// this pass is for.
void EPDFlagIllegal() {
  const int count = EPDMoveCount();
  for (int i = 0; i < count; ++i) {
    EPDMove* move = EPDMoveSlot(i);
    EPDExecute(move);
    EPDRetractMove(move);
  }
}

int EPDRemoveIllegal() {
  int count = EPDMoveCount();
  int i = 0;
  while (i < count) {
    EPDMove* move = EPDMoveSlot(i);
    if (move->flags & epdFlagIllegal) {
      // Exchanged with the last move, which fills the slot.
      std::swap(*move, *EPDMoveSlot(count - 1));
      --count;
    } else {
      ++i;
    }
  }
  EPDSetMoveCount(count);
  return count;
}

void EPDMarkDisambiguation() {
  const int count = EPDMoveCount();
  for (int i = 0; i < count; ++i) {
    EPDMove* move = EPDMoveSlot(i);
    const int kind = EPDPieceKind(move->piece);
    // A side has one king, and pawn moves are not told apart by these flags.
    if (kind == epdPawn || kind == epdKing) continue;
    int rivals = 0, sameFile = 0, sameRank = 0;
    for (int j = 0; j < count; ++j) {
      const EPDMove* other = EPDMoveSlot(j);
      if (j == i || other->piece != move->piece || other->to != move->to) continue;
      ++rivals;
      if ((other->from & 7) == (move->from & 7)) ++sameFile;
      if ((other->from >> 3) == (move->from >> 3)) ++sameRank;
    }
    if (rivals == 0) continue;
    // The file is enough unless a rival shares it. Knights on b1 and f3 that both reach d2 get the
    // file, as in Nbd2; rooks on a1 and a5 that both reach a3 get the rank, as in R1a3. With
    // rivals on both its file and its rank, a move gets both marks.
    if (sameRank > 0 || sameFile == 0) move->flags |= epdFlagFromFile;
    if (sameFile > 0) move->flags |= epdFlagFromRank;
  }
}

void EPDMarkMates() {
  const int count = EPDMoveCount();
  for (int i = 0; i < count; ++i) {
    EPDMove* move = EPDMoveSlot(i);
    EPDExecute(move);
    if (!hasLegalReply()) {
      // After EPDExecute the side to move is the opponent, so this asks whether the king without a
      // reply is in check.
      if (EPDKingAttacked(EPDGetSide()))
        move->flags |= epdFlagMate;
      else
        move->flags |= epdFlagStalemate | epdFlagStalemateExtra;
    }
    EPDRetractMove(move);
  }
}

void EPDGenerateLegal() {
  EPDGeneratePL();
  EPDFlagIllegal();
  EPDRemoveIllegal();
  // The illegal moves must be gone by now, or a pinned piece would count as a rival and force a
  // needless mark.
  EPDMarkDisambiguation();
  EPDMarkMates();
}

// An empty legal list is mate or stalemate; only the check on the king separates them.
bool EPDIsCheckmated() {
  EPDGenerateLegal();
  return EPDMoveCount() == 0 && EPDKingAttacked(EPDGetSide());
}

bool EPDIsStalemated() {
  EPDGenerateLegal();
  return EPDMoveCount() == 0 && !EPDKingAttacked(EPDGetSide());
}

const EPDMove* EPDMateInOne() {
  EPDGenerateLegal();
  for (int i = 0; i < EPDMoveCount(); ++i) {
    if (EPDMoveSlot(i)->flags & epdFlagMate) {
      // Copied out because the next generation overwrites the slot. The pointer stays good until a
      // later call finds another mate and fills the same copy.
      EPDKit.mateCopy = *EPDMoveSlot(i);
      return &EPDKit.mateCopy;
    }
  }
  return nullptr;
}

bool EPDInsufficientMaterial() {
  int men[2] = {0, 0}, knights[2] = {0, 0}, bishops[2] = {0, 0};
  for (int s = 0; s < 64; ++s) {
    const int code = EPDGetSquare(s);
    const int color = EPDCodeColor(code);
    // An empty square has a colour beyond the two sides.
    if (color > epdBlack) continue;
    ++men[color];
    if (EPDPieceKind(code) == epdKnight) ++knights[color];
    if (EPDPieceKind(code) == epdBishop) ++bishops[color];
  }
  // Bare kings, or below a single knight or bishop against a bare king. A minor piece on each
  // side, or two knights, does not count as insufficient.
  if (men[0] == 1 && men[1] == 1) return true;
  for (int c = 0; c < 2; ++c)
    if (men[c] == 2 && men[c ^ 1] == 1 && (knights[c] == 1 || bishops[c] == 1)) return true;
  return false;
}

bool EPDPositionValid() {
  // A position without a side to move cannot be played (a fresh record).
  if (EPDGetSide() != epdWhite && EPDGetSide() != epdBlack) return false;
  int count[2][6] = {};
  for (int s = 0; s < 64; ++s) {
    const int code = EPDGetSquare(s);
    const int color = EPDCodeColor(code);
    if (color <= epdBlack) ++count[color][EPDPieceKind(code)];
  }
  // Material: every man beyond the initial set must be a promoted pawn.
  int spare[2];
  for (int c = 0; c < 2; ++c) {
    if (count[c][epdPawn] > 8) return false;
    // The missing pawns are the most promotions this side can have had. With 6 pawns there are 2
    // to spare: a third and fourth queen... use them up, and a third rook as well makes the
    // position invalid.
    spare[c] = 8 - count[c][epdPawn];
  }
  static constexpr int initialCount[4] = {2, 2, 2, 1};  // knights, bishops, rooks, queens
  for (int k = 0; k < 4; ++k) {
    for (int c = 0; c < 2; ++c) {
      const int extra = count[c][epdKnight + k] - initialCount[k];
      if (extra > 0) spare[c] -= extra;
      if (spare[c] < 0) return false;
    }
  }
  // One king each is also what makes the king square looked up at the end meaningful.
  if (count[0][epdKing] != 1 || count[1][epdKing] != 1) return false;
  for (int f = 0; f < 8; ++f) {
    for (int s : {f, 56 + f})
      if (EPDPieceKind(EPDGetSquare(s)) == epdPawn) return false;
  }
  const int castling = EPDGetCastling();
  auto at = [](int square, int code) { return EPDGetSquare(square) == code; };
  if ((castling & epdCastleWhiteKing) && !(at(4, epdWhiteKing) && at(7, epdWhiteRook))) return false;
  if ((castling & epdCastleWhiteQueen) && !(at(4, epdWhiteKing) && at(0, epdWhiteRook))) return false;
  if ((castling & epdCastleBlackKing) && !(at(60, epdBlackKing) && at(63, epdBlackRook))) return false;
  if ((castling & epdCastleBlackQueen) && !(at(60, epdBlackKing) && at(56, epdBlackRook))) return false;
  const int ep = EPDGetEnPassant();
  if (ep != epdNoSquare) {
    if (ep < 0 || ep > 63) return false;
    const bool whiteToMove = EPDGetSide() == epdWhite;
    const int rank = ep >> 3;
    if (whiteToMove) {
      // The pawn that just moved stands in front of the target, and both the target and its
      // starting square are empty. For White to move and target e6 (44), that is a black pawn on
      // 36 with 44 and 52 vacant.
      if (rank != 5 || !at(ep - 8, epdBlackPawn) || !at(ep, epdVacant) || !at(ep + 8, epdVacant)) return false;
    } else {
      if (rank != 2 || !at(ep + 8, epdWhitePawn) || !at(ep, epdVacant) || !at(ep - 8, epdVacant)) return false;
    }
  }
  const int side = EPDGetSide();
  const int other = side ^ 1;
  // The side that just moved may not have left its king attacked.
  return !EPDSquareAttacked(side, EPDGetKingSquare(other));
}
