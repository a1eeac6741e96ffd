/*
 * Turns a cash layout and a record id into a page on screen with print and PDF actions. The
 * GerarLayout hook made by ImpressaoCaixaPelosLayouts builds the layout's document and hands it to
 * PaginaImpressaoCaixa, which wraps it in a widget and two closures that share the document.
 * ServicosImpressaoCaixa() holds one mutable set of hooks, whose GerarLayout stays empty until
 * something assigns it.
 */
#include "cash/screens/impressao_caixa.h"

#include "printing/documentos_impressao.h"
#include "printing/screens/frm_pdf.h"

#include <optional>

namespace kv::cash {

QString TituloLayoutCaixa(TLayoutCaixa layout) {
  switch (layout) {
    case TLayoutCaixa::Resumido: return QStringLiteral("Caixa resumido");
    case TLayoutCaixa::Completo: return QStringLiteral("Caixa completo");
    case TLayoutCaixa::CegoResumido: return QStringLiteral("Caixa cego resumido");
    case TLayoutCaixa::CegoCompleto: return QStringLiteral("Caixa cego completo");
    case TLayoutCaixa::ComprovanteLancamento: return QStringLiteral("Comprovante de lancamento");
  }
  return {};
}

TServicosImpressaoCaixa& ServicosImpressaoCaixa() {
  static TServicosImpressaoCaixa s;
  return s;
}

TPaginaImpressaoCaixa PaginaImpressaoCaixa(std::shared_ptr<printing::TDocumento> d, QWidget* parent) {
  TPaginaImpressaoCaixa p;
  // Without a document or its frame both actions stay empty along with the page, so a caller must
  // test Pagina before calling either.
  if (!d || !d->Frame) return p;
  printing::TPagina& pagina = d->Frame->Pagina;
  // A page 300 wide and 200 tall becomes 350 tall. This comes before the widget, which is built
  // from the same frame.
  if (pagina.Largura > pagina.Altura()) pagina.DefinirAltura(pagina.Largura + 50);
  p.Pagina = new printing::TPaginaWidget(parent, d->Frame, 1.4);
  // The closure's copy of the shared pointer keeps the document alive as long as the action
  // exists, whatever happens to the widget.
  p.Imprimir = [d] {
    // A failure goes to the log under the overlay's name and is not shown.
    printing::TOpcoesImpressao opcoes;
    opcoes.falhasSoNoLog = true;
    opcoes.tagFalha = "imprimirWindows";
    opcoes.unidadeFalha = "frame.caixa.funcoes";
    printing::ImprimirDocumentos({d}, [](const printing::TResultadoImpressao&) {}, opcoes);
  };
  p.SalvarPdf = [d](const QString& arquivo) {
    try {
      printing::TImpressaoPDF::ControlToPDF(&d->Frame->Pagina, arquivo.toStdString());
      return true;
    } catch (const std::exception&) {
      return false;
    }
  };
  return p;
}

TServicosImpressaoCaixa ImpressaoCaixaPelosLayouts(std::function<printing::TContextoImpressao()> contexto) {
  TServicosImpressaoCaixa s;
  s.GerarLayout = [contexto](TLayoutCaixa layout, const QString& id, QWidget* parent) {
    using L = TLayoutCaixa;
    std::optional<printing::TContextoImpressao> c;
    if (contexto) c = contexto();
    // Points into the local c, which lives until the page is built; null when no context source
    // was given.
    const printing::TContextoImpressao* ctx = c ? &*c : nullptr;
    const std::string i = id.toStdString();
    std::shared_ptr<printing::TDocumento> d;
    switch (layout) {
      case L::Resumido: d = printing::DocumentoCaixaResumido(i, ctx); break;
      case L::Completo: d = printing::DocumentoCaixaCompleto(i, ctx); break;
      case L::CegoResumido: d = printing::DocumentoCaixaCegoResumido(i, ctx); break;
      case L::CegoCompleto: d = printing::DocumentoCaixaCegoCompleto(i, ctx); break;
      case L::ComprovanteLancamento: d = printing::DocumentoComprovanteLancamento(i, ctx); break;
    }
    return PaginaImpressaoCaixa(d, parent);
  };
  return s;
}

}  // namespace kv::cash
