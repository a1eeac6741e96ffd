// The synchronisation-error console: per kind of record, the rows still waiting for upload with the
// server's last message, with actions to read the message, clear it (one row or all), and send the
// row again; and the program's exception log, shown formatted and emptied.
//
// Invariants: lists load on the main thread from the read connection; sends (with their online
// test) run on a worker behind the wait overlay, and the page's list reloads when they end. A
// button acts on its own page's grid only; without a selected row "Mostrar erro" says so and the
// other actions do nothing.
#pragma once

#include <vector>

#include "shell/screens/frm_pai.h"
#include "sync/console_erros.h"

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace kv::sync {

class TFrmErros : public kv::shell::TFrmPai {
  Q_OBJECT
 public:
  explicit TFrmErros(QWidget* parent = nullptr);

  void FrameEnter() override;
  void FrameExit() override;

  // Page actions (index into PaginasErros()).
  void CarregarLista(int pagina);
  void MostrarErro(int pagina);
  void LimparErroSelecionado(int pagina);
  void LimparTodos(int pagina);
  void SincronizarSelecionado(int pagina);
  // The log page.
  void CarregarListaLog();
  void btnMostrarErroFormatadoTap();
  void btnExcluirErrosTap();
  void btnMostrarErroFormatadoClick() { btnMostrarErroFormatadoTap(); }
  void btnExcluirErrosClick() { btnExcluirErrosTap(); }
  void btnVoltarErroTap();
  void btnVoltarErroClick() { btnVoltarErroTap(); }
  void btnVoltarTap();
  void btnVoltarClick() { btnVoltarTap(); }
  // The two page controls' changes.
  void tcPrincipalChange(int pagina);
  void tcListaPendenciasChange(int pagina) { CarregarLista(pagina); }

  // Each page's four buttons, in the order "Mostrar erro", "Limpar erro", "Limpar TODOS erros",
  // "Sincronizar registro"; each runs its page's action above.
  void btnMostrarErroSincVendaTap() { MostrarErro(0); } void btnLimparErroSincVendaTap() { LimparErroSelecionado(0); }
  void btnLimparTodosErrosSincVendaTap() { LimparTodos(0); } void btnSincronizarVendaClick() { SincronizarSelecionado(0); }
  void btnMostrarErroSincNfceTap() { MostrarErro(1); } void btnLimparErroSincNfceTap() { LimparErroSelecionado(1); }
  void btnLimparTodosErrosSincNfceTap() { LimparTodos(1); } void btnSincronizarNfceClick() { SincronizarSelecionado(1); }
  void btnMostrarErroDevolucaoClick() { MostrarErro(2); } void btnLimparErroDevolucaoClick() { LimparErroSelecionado(2); }
  void btnLimparTodosErrosDevolucaoClick() { LimparTodos(2); } void btnSincronizarDevolucaoClick() { SincronizarSelecionado(2); }
  void btnMostrarErroValeClick() { MostrarErro(3); } void btnLimparErroValeClick() { LimparErroSelecionado(3); }
  void btnLimparTodosErrosValeClick() { LimparTodos(3); } void btnSincronizarValeClick() { SincronizarSelecionado(3); }
  void btnMostrarErroSincCaixaTap() { MostrarErro(4); } void btnLimparErroSincCaixaTap() { LimparErroSelecionado(4); }
  void btnLimparTodosErrosSincCaixaTap() { LimparTodos(4); } void btnSincronizarCaixaClick() { SincronizarSelecionado(4); }
  void btnMostrarErroSincLancCaixaTap() { MostrarErro(5); } void btnLimparErroSincLancCaixaTap() { LimparErroSelecionado(5); }
  void btnLimparTodosErrosSincLancCaixaTap() { LimparTodos(5); } void btnSincronizarLancCaixaClick() { SincronizarSelecionado(5); }
  void btnMostrarErroSincClienteTap() { MostrarErro(6); } void btnLimparErroSincClienteTap() { LimparErroSelecionado(6); }
  void btnLimparTodosErrosSincClienteTap() { LimparTodos(6); } void btnSincronizarClienteClick() { SincronizarSelecionado(6); }
  void btnMostrarErroSincConfigTap() { MostrarErro(7); } void btnLimparErroSincConfigTap() { LimparErroSelecionado(7); }
  void btnLimparTodosErrosSincConfigTap() { LimparTodos(7); } void btnSincronizarConfigClick() { SincronizarSelecionado(7); }

  QTabWidget* tcPrincipal;
  QTabWidget* tcListaPendencias;
  std::vector<QTableWidget*> grades;
  std::vector<QLabel*> vazios;
  QTableWidget* sgListaErros;
  QLabel* rcNenhumErro;
  QFrame* rcFundoErroFormatado;
  QPlainTextEdit* txtErroFormatado;
  QPushButton* btnVoltarErro;

 private:
  void Preencher(QTableWidget* grade, QLabel* vazio, const std::vector<TColunaErros>& colunas, const TListaErros& l);
  static std::vector<std::string> LinhaSelecionada(QTableWidget* grade);
  void ExibirErro(const QString& texto);
};

}  // namespace kv::sync
