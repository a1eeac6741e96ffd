/*
 * Keeps the add-ons chosen for an item in FSelecionados, a flat list in the order they were
 * picked, and works out the limits and totals of each group from it. The toggling and quantity
 * methods look up the group's rules in FGruposAdicionais before touching the list, so the groups
 * must be loaded first. A refused change leaves the list as it was. Totals are recomputed from the
 * list on each call, so there is no running sum to keep up to date.
 */
#include "sale/venda_adicional_controller.h"

#include <algorithm>
#include <set>

namespace kv::sale {

// Adds quantities, not entries: one add-on taken 3 times counts as 3 towards the group's limits.
double TVendaAdicionalController::SomarQuantidadeGrupo(const QString& AGrupoIdpk) const {
  double soma = 0;
  for (const auto& a : FSelecionados)
    if (a.PaiGrupoAdicionalIdpk == AGrupoIdpk) soma += a.Quantidade;
  return soma;
}

// An unknown group gives a default-built info instead of an error, so callers then work with the
// default rules.
TGrupoAdicionalInfo TVendaAdicionalController::ObterGrupoInfo(const QString& AGrupoIdpk) const {
  for (const auto& g : FGruposAdicionais)
    if (g.PraIdpk == AGrupoIdpk) return g;
  return TGrupoAdicionalInfo{};
}

// Appends as given, with no limit check and no merging with an entry of the same add-on.
void TVendaAdicionalController::AdicionarAdicional(const TAdicionalSelecionado& AAdicional) {
  FSelecionados.push_back(AAdicional);
}

void TVendaAdicionalController::SelecionarUnico(const QString& APaiIdpk, const QString& AGrupoIdpk,
                                                double AValorUnitario) {
  // Clearing the whole group first is what keeps the choice single; choosing the same add-on again
  // just replaces it with quantity 1.
  std::erase_if(FSelecionados, [&](const auto& a) { return a.PaiGrupoAdicionalIdpk == AGrupoIdpk; });
  TAdicionalSelecionado novo;
  novo.PaiIdpk = APaiIdpk;
  novo.PaiGrupoAdicionalIdpk = AGrupoIdpk;
  novo.Quantidade = 1;
  novo.ValorUnitario = AValorUnitario;
  FSelecionados.push_back(novo);
}

void TVendaAdicionalController::RemoverSelecionadoUnico(const QString& APaiIdpk, const QString& AGrupoIdpk) {
  // Walks backwards so that the latest matching entry goes and earlier ones stay.
  for (auto it = FSelecionados.rbegin(); it != FSelecionados.rend(); ++it) {
    if (it->PaiIdpk == APaiIdpk && it->PaiGrupoAdicionalIdpk == AGrupoIdpk) {
      // A reverse iterator's base() points one element past its own, so it is advanced first to
      // erase the right entry. The return must follow, since the erase invalidates the iterators.
      FSelecionados.erase(std::next(it).base());
      return;
    }
  }
}

void TVendaAdicionalController::RemoverTodosDoAdicional(const QString& APaiIdpk) {
  std::erase_if(FSelecionados, [&](const auto& a) { return a.PaiIdpk == APaiIdpk; });
}

void TVendaAdicionalController::AlternarMultiplo(const QString& APaiIdpk, const QString& AGrupoIdpk,
                                                 double AValorUnitario, bool ASelecionado) {
  const TGrupoAdicionalInfo grupo = ObterGrupoInfo(AGrupoIdpk);
  if (ASelecionado) {
    // With a maximum of 3 and 3 units already chosen, 3 + 1 exceeds it and the click is ignored
    // without any signal to the caller.
    if (grupo.PraTipoSelecao == 1 && SomarQuantidadeGrupo(AGrupoIdpk) + 1 > grupo.PraQuantidadeMaxima) return;
    TAdicionalSelecionado novo;
    novo.PaiIdpk = APaiIdpk;
    novo.PaiGrupoAdicionalIdpk = AGrupoIdpk;
    novo.Quantidade = 1;
    novo.ValorUnitario = AValorUnitario;
    FSelecionados.push_back(novo);
    return;
  }
  if (grupo.PraTipoSelecao == 1) {
    const double t = SomarQuantidadeGrupo(AGrupoIdpk) - 1;
    // With a minimum of 2, going from 2 to 1 is refused, but going from 1 to 0 is allowed so that
    // the group can be emptied.
    if (t < grupo.PraQuantidadeMinima && t != 0) return;
  }
  RemoverTodosDoAdicional(APaiIdpk);
}

bool TVendaAdicionalController::AlterarQuantidade(const QString& APaiIdpk, const QString& AGrupoIdpk,
                                                  double AValorUnitario, double ANovaQuantidade) {
  auto existente = std::find_if(FSelecionados.begin(), FSelecionados.end(),
                                [&](const auto& a) { return a.PaiIdpk == APaiIdpk; });
  const double anterior = existente != FSelecionados.end() ? existente->Quantidade : 0;
  const TGrupoAdicionalInfo grupo = ObterGrupoInfo(AGrupoIdpk);
  // Only a decrease below the minimum is refused: steppers add one unit at a time, so refusing 0 -> 1 left a group with a minimum of 2 impossible to fill.
  const auto foraDosLimites = [&](double antes, double t) {
    if (t > grupo.PraQuantidadeMaxima) return true;
    return t < antes && grupo.PraQuantidadeMinima > t;
  };
  if (grupo.PraTipoSelecao == 1) {
    // Zero removes the add-on before the limits are looked at, so the minimum does not block it.
    if (ANovaQuantidade == 0) {
      RemoverTodosDoAdicional(APaiIdpk);
      return true;
    }
    const double atual = SomarQuantidadeGrupo(AGrupoIdpk);
    // Swaps the old quantity for the new one in the group's sum: with 3 units in the group,
    // raising this add-on from 1 to 2 tests 3 - 1 + 2 = 4.
    if (foraDosLimites(atual, atual - anterior + ANovaQuantidade)) return false;
  }
  if (existente != FSelecionados.end()) {
    // Only the quantity changes; the entry keeps the unit price it was added with, and
    // AValorUnitario serves new entries only.
    existente->Quantidade = ANovaQuantidade;
    return true;
  }
  TAdicionalSelecionado novo;
  novo.PaiIdpk = APaiIdpk;
  novo.PaiGrupoAdicionalIdpk = AGrupoIdpk;
  novo.Quantidade = ANovaQuantidade;
  novo.ValorUnitario = AValorUnitario;
  const double atual = SomarQuantidadeGrupo(AGrupoIdpk);
  if (grupo.PraTipoSelecao == 1 && foraDosLimites(atual, atual + ANovaQuantidade)) return false;
  FSelecionados.push_back(novo);
  return true;
}

// Asks for at least one entry in each mandatory group, not for the group's minimum quantity; an
// empty list of groups passes.
bool TVendaAdicionalController::ValidarGruposObrigatorios(const std::vector<TGrupoAdicionalInfo>& AGrupos) const {
  for (const auto& g : AGrupos) {
    if (!g.PraObrigatorio) continue;
    const bool tem = std::any_of(FSelecionados.begin(), FSelecionados.end(),
                                 [&](const auto& a) { return a.PaiGrupoAdicionalIdpk == g.PraIdpk; });
    if (!tem) return false;
  }
  return true;
}

double TVendaAdicionalController::CalcularTotalGrupo(const QString& AGrupoIdpk, int ATipoPreco) const {
  double soma = 0, somaQtde = 0, maior = 0;
  for (const auto& a : FSelecionados) {
    if (a.PaiGrupoAdicionalIdpk != AGrupoIdpk) continue;
    const double linha = a.Quantidade * a.ValorUnitario;
    soma += linha;
    somaQtde += a.Quantidade;
    if (linha > maior) maior = linha;
  }
  // For lines of 2 x 3.00 and 1 x 9.00, type 1 gives 15.00, type 2 gives -15.00, type 3 gives the
  // average per unit, 15.00 / 3 = 5.00, and type 4 gives the dearest line, 9.00.
  switch (ATipoPreco) {
    case 1: return soma;
    case 2: return -soma;
    case 3: return somaQtde > 0 ? soma / somaQtde : 0;
    case 4: return maior;
    default: return 0;
  }
}

double TVendaAdicionalController::CalcularTotal() const {
  std::set<QString> vistos;
  double total = 0;
  for (const auto& g : FGruposAdicionais) {
    // A group listed twice counts once, since CalcularTotalGrupo already takes in all its entries.
    // Entries whose group is not in FGruposAdicionais add nothing to the total.
    if (!vistos.insert(g.PraIdpk).second) continue;
    total += CalcularTotalGrupo(g.PraIdpk, g.PraTipoPreco);
  }
  return total;
}

}  // namespace kv::sale
