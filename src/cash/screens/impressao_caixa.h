// The register printouts as the cash functions overlay asks for them: the layouts (summary and
// full closing reports, their blind-closing forms, the entry slip) come from the printing
// subsystem through these hooks, which the program's composition fills. A build without a layout
// shows, in place of the page, what the register holds and why printing is not offered.
//
// Invariants: a layout page belongs to the widget given as its parent; Imprimir prints only the
// page shown; nothing is printed or saved while no page exists.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace kv::cash {

enum class TLayoutCaixa { Resumido, Completo, CegoResumido, CegoCompleto, ComprovanteLancamento };

// The document title of a layout ("Caixa resumido", ..., "Comprovante de lancamento").
QString TituloLayoutCaixa(TLayoutCaixa layout);

struct TServicosImpressaoCaixa {
  // The layout's page for a register (or an entry, for the slip), built under `parent`, and its
  // tagged text for the receipt printer; null when this build has no such layout.
  std::function<QWidget*(TLayoutCaixa layout, const QString& id, QWidget* parent, QString& textoEscPos)> GerarLayout;
  // Prints a page (with its tagged text for the receipt printer); the message of a failure, or empty.
  std::function<QString(QWidget* pagina, const QString& titulo, const QString& textoEscPos)> Imprimir;
  // Writes a page to a PDF file; false when it could not.
  std::function<bool(QWidget* pagina, const QString& arquivo)> SalvarPdf;

  bool LayoutsDisponiveis() const { return static_cast<bool>(GerarLayout); }
};

// The process-wide hooks.
TServicosImpressaoCaixa& ServicosImpressaoCaixa();

}  // namespace kv::cash
