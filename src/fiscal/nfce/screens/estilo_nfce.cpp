/*
 * Holds the shared Qt style sheet of the NFC-e screens and colours small status labels. The sheet
 * finds its widgets by object name, so a widget renamed in a screen loses its look without any
 * compile error. The labels are styled apart from it, each with its own sheet built from one
 * colour.
 */
#include "fiscal/nfce/screens/estilo_nfce.h"

#include <QColor>
#include <QLabel>

namespace kv::nfce {

// Returns a reference to a function-local static, built on the first call and valid for the rest
// of the program, so callers need no copy.
const QString& EstiloNfce() {
  // The raw string ends at the first closing parenthesis followed by a double quote, so no rule
  // may contain that pair. Rules with [selecionado="true"] or [sobre="true"] depend on dynamic
  // properties; Qt does not re-evaluate them by itself when a property changes, so the widget's
  // style must be polished again. The 15px radius of btnApagarBusca is half the 30px size fixed
  // under frmNcmSelecionar, which makes it a circle there; changing one means changing the other.
  // The unchecked abaAjuste keeps a white 3px border so that its text does not shift when checked.
  static const QString s = QStringLiteral(R"(
#frmNcmSelecionar, #fundoRejeicao { background: rgba(0,0,0,160); }
#frmNfceAjustar { background: #F3F4F6; }
#cartaoAjuste, #painelSobreposicao { background: white; border-radius: 10px; }
#tituloSobreposicao, #tituloAjuste { font-size: 18px; font-weight: 600; color: #1F2937; }
#dicaCinza, #rotuloCinza { color: #6B7280; font-size: 12px; }
#rotuloColuna { color: #374151; font-weight: 600; }
#cabecalhoLista { background: #F9FAFB; border-bottom: 1px solid #E5E7EB; }
#vazioNfce { color: #9CA3AF; font-size: 16px; }
#lbNcm { background: white; outline: none; }
#lbNcm::item { border: none; padding: 0px; }
#lbNcm::item:selected { background: transparent; }
#txtNcm { font-size: 14px; font-weight: 600; color: #1F2937; }
#txtDescricaoNcm { font-size: 14px; color: #374151; }
#separadorNcm { background: #E5E7EB; }
#edtBuscarNcm { font-family: "Poppins", "Liberation Sans"; font-size: 14px; }
#btnBuscarAzul { background: #00ACFA; border: none; border-radius: 6px; }
#btnApagarBusca { background: #EF4444; border: none; border-radius: 15px; }
#frmNcmSelecionar #btnApagarBusca { min-width: 30px; max-width: 30px; min-height: 30px; max-height: 30px; padding: 0; }
#frmNcmSelecionar #btnBuscarAzul { min-width: 36px; max-width: 36px; min-height: 36px; max-height: 36px; padding: 0; }
#frmNcmSelecionar #btnCancelar { min-width: 125px; max-width: 125px; min-height: 35px; max-height: 35px; padding: 0; }
#btnVermelho { background: #F5222D; color: white; border: none; border-radius: 6px; padding: 8px 14px; font-weight: 600; min-height: 28px; }
#btnVermelho:hover { background: #D9363E; }
#abaAjuste { background: white; border: none; border-bottom: 3px solid white; color: #111827; font-size: 15px; padding: 8px 24px; min-height: 28px; }
#abaAjuste:checked { border-bottom: 3px solid #00ACFA; color: #00ACFA; }
#abaAjuste:hover { color: #00ACFA; }
#caixaInformacao { background: #FFFBE6; border: 1px solid #FFE58F; border-radius: 6px; }
#caixaInformacao QLabel { color: #614700; font-size: 12px; }
#caixaRejeicao { background: #FFF1F0; border: 1px solid #FFA39E; border-radius: 6px; }
#caixaRejeicao QLabel { color: #A8071A; font-size: 12px; }
#cardProdutoRejeitado { background: white; border: 2px solid #E5E7EB; border-radius: 5px; }
#cardProdutoRejeitado[selecionado="true"] { border: 2px solid #00ACFA; }
#cardProdutoRejeitado[sobre="true"] { background: rgba(240, 244, 250, 250); }
#tituloCard { font-size: 14px; font-weight: 700; color: #1F2937; }
#legendaCard { font-size: 10px; color: #6B7280; }
#valorCard { font-size: 18px; font-weight: 700; color: #1F2937; }
#rotuloCampo { color: #374151; font-weight: 600; }
#obrigatorio { color: #F5222D; font-weight: 700; }
#textoRejeicao { color: #1F2937; font-size: 13px; background: white; padding: 4px; }
#barraSalvar { background: #F9FAFB; border-top: 1px solid #E5E7EB; }
#legislacao { color: #1677FF; }
#conteudoBranco { background: white; }
)");
  return s;
}

// Replaces whatever style sheet the label had of its own, so it can be called again when the state
// changes. A name QColor does not know ends up as black.
void PintarTagNfce(QLabel* tag, const QString& cor) {
  QColor c(cor);
  // Alpha 28 of 255 is about 11 percent, a pale tint of the text colour: "#00ACFA" gives
  // rgba(0,172,250,28).
  const QString fundo = QStringLiteral("rgba(%1,%2,%3,28)").arg(c.red()).arg(c.green()).arg(c.blue());
  // One arg call with both values fills each %1, the text and the border, and the %2 of the
  // background in a single pass.
  tag->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %1; border-radius: 4px; "
                                    "padding: 2px 8px; font-weight: 700; font-size: 11px; }")
                         .arg(c.name(), fundo));
}

}  // namespace kv::nfce
