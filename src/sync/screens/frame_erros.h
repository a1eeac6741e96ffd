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
  void btnVoltarErroTap();
  void btnVoltarTap();

  QTabWidget* tcPrincipal;
  QTabWidget* tcListaPendencias;
  std::vector<QTableWidget*> grades;
  std::vector<QLabel*> vazios;
  QTableWidget* sgListaErros;
  QLabel* rcNenhumErro;
  QFrame* rcFundoErroFormatado;
  QPlainTextEdit* txtErroFormatado;

 private:
  void Preencher(QTableWidget* grade, QLabel* vazio, const std::vector<TColunaErros>& colunas, const TListaErros& l);
  static std::vector<std::string> LinhaSelecionada(QTableWidget* grade);
  void ExibirErro(const QString& texto);
};

}  // namespace kv::sync
