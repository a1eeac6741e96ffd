#pragma once
// The layout shared by the finished screens that show a summary beside the preview of their papers
// (finished receivable, finished return): side by side from 950 px wide, stacked below that.

#include <QWidget>
#include <algorithm>

namespace kv::backoffice {

inline constexpr int kLarguraFinalizadaLadoALado = 950;

// The content's height: side by side, the height the scrolled area shows (nothing scrolls); stacked,
// the summary, the preview and 100 of margins (scrolled when the frame is shorter).
inline int AlturaFundoFinalizada(int larguraTela, int alturaVisivel) {
  return larguraTela < kLarguraFinalizadaLadoALado ? 550 + 500 + 100 : std::max(0, alturaVisivel);
}

// Places the summary and the preview inside the content (w x h).
inline void PosicionarFinalizada(QWidget* dados, QWidget* impressao, int larguraTela, int w, int h) {
  if (larguraTela < kLarguraFinalizadaLadoALado) {
    // Stacked: the summary 550 high under a margin of 10, then the preview 500 high and 320 wide in
    // the middle, 10 below it.
    dados->setGeometry(0, 10, w, 550);
    impressao->setGeometry((w - 320) / 2, 10 + 550 + 10, 320, 500);
  } else {
    // Side by side: the preview 282 wide on the right with 50 above, to its right and below; the
    // summary 500 x 600 centred in what is left at its left.
    const int x = w - 50 - 282;
    impressao->setGeometry(x, 50, 282, std::max(0, h - 100));
    dados->setGeometry((x - 500) / 2, (h - 600) / 2, 500, 600);
  }
}

}  // namespace kv::backoffice
