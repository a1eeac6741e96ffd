/*
 * Keeps the program's single set of hooks and its two locks as function-local statics, created
 * thread-safely on first call, and formats the last-synchronisation label.
 */
#include "sync/sincronizacao_ui.h"

#include "core/formato_br.h"

namespace kv::sync {

TSincronizacaoUI& SincronizacaoUI() {
  static TSincronizacaoUI ui;
  return ui;
}

std::recursive_timed_mutex& TravaSincronizacao() {
  static std::recursive_timed_mutex trava;
  return trava;
}

std::mutex& TravaVendaAberta() {
  static std::mutex trava;
  return trava;
}

std::string TextoUltimaSincronizacao(const QDateTime& marca) {
  return "Última sinc: " + core::FormatDateTimeBR("dd/mm/yyyy hh:nn", marca);
}

}  // namespace kv::sync
