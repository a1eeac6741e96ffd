/*
 * Maps kind names, position names and measured sizes to a toast's title, icon, corner and height.
 * The functions share no state and can be called in any order.
 */
#include "shell/toast_kind.h"

namespace kv::shell {

TToastTipo ToastPorTipo(const QString& tipo) {
  if (tipo == QLatin1String("sucesso")) return {QStringLiteral("Sucesso!"), TToastIcone::Sucesso};
  if (tipo == QLatin1String("aplicado")) return {QStringLiteral("Feito!"), TToastIcone::Sucesso};
  if (tipo == QLatin1String("info")) return {QStringLiteral("Informação!"), TToastIcone::Informacao};
  if (tipo == QLatin1String("erro")) return {QStringLiteral("Erro!"), TToastIcone::Erro};
  // "aviso" has no branch of its own and arrives here with the unknown kinds.
  return {QStringLiteral("Aviso!"), TToastIcone::Aviso};
}

std::optional<QPoint> PosicaoToast(const QString& posicao, QSize janela, QSize toast) {
  // A 400-wide toast in a 1000-wide window starts at x = 300; a window narrower than the toast
  // gives a negative x.
  if (posicao == QLatin1String("TopCentro")) return QPoint((janela.width() - toast.width()) / 2, 10);
  if (posicao == QLatin1String("TopDireita")) return QPoint(janela.width() - toast.width() - 10, 10);
  if (posicao == QLatin1String("TopEsquerda")) return QPoint(10, 10);
  if (posicao == QLatin1String("Centro"))
    return QPoint((janela.width() - toast.width()) / 2, (janela.height() - toast.height()) / 2);
  return std::nullopt;
}

// A message measuring 60 in a box of 40 turns a base of 110 into 130; a shorter message never
// shrinks the card.
int AlturaToast(int alturaMedidaMensagem, int alturaCaixaMensagem, int alturaBase) {
  return alturaMedidaMensagem > alturaCaixaMensagem ? alturaBase + (alturaMedidaMensagem - alturaCaixaMensagem)
                                                    : alturaBase;
}

}  // namespace kv::shell
