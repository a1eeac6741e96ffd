// The register printouts as the cash functions overlay asks for them: the layouts (summary and
// full closing reports, their blind-closing forms, the entry slip) come from the printing
// subsystem through these hooks, which the program's composition fills. A build without a layout
// shows, in place of the page, what the register holds and why printing is not offered.
//
// Invariants: a layout page belongs to the widget given as its parent; a page's Imprimir prints
// that page only (the print loop tells how it went); nothing is printed or saved without a page.
#pragma once

#include <QString>
#include <functional>

#include "printing/impressao_pdf.h"

class QWidget;

namespace kv::cash {

enum class TLayoutCaixa { Resumido, Completo, CegoResumido, CegoCompleto, ComprovanteLancamento };

// The document title of a layout ("Caixa resumido", ..., "Comprovante de lancamento").
QString TituloLayoutCaixa(TLayoutCaixa layout);

// One built printout: its page on screen and what can be done with it.
struct TPaginaImpressaoCaixa {
  QWidget* Pagina = nullptr;                        // null: the layout found nothing to print
  std::function<void()> Imprimir;                   // sends it to the configured printer
  std::function<bool(const QString& arquivo)> SalvarPdf;
};

struct TServicosImpressaoCaixa {
  // The layout's page for a register (or an entry, for the slip), built under `parent`.
  std::function<TPaginaImpressaoCaixa(TLayoutCaixa layout, const QString& id, QWidget* parent)> GerarLayout;

  bool LayoutsDisponiveis() const { return static_cast<bool>(GerarLayout); }
};

// A built layout document as a printout: its page on screen (under `parent`), its printing and its
// PDF. A page wider than tall is first given the height of its width + 50, on screen and on paper.
// Null page when there is no document.
TPaginaImpressaoCaixa PaginaImpressaoCaixa(std::shared_ptr<printing::TDocumento> d, QWidget* parent);

// The process-wide hooks.
TServicosImpressaoCaixa& ServicosImpressaoCaixa();

// The hooks over the printing subsystem's cash layouts and print loop, each layout filled with the
// context `contexto` gives when it is built (the running program's when empty).
TServicosImpressaoCaixa ImpressaoCaixaPelosLayouts(std::function<printing::TContextoImpressao()> contexto = nullptr);

}  // namespace kv::cash
