#!/usr/bin/env python3
"""Runs the test cases whose full name (Suite.Case) matches a regular expression.

ctest runs each test program as one test (all its cases in one process); this picks single cases
across every program of the build, run as ctest would run them (same working folder, same
environment), each program once with a --gtest_filter of its matching cases.

    scripts/casos.py 'VendaPdvShots|ClienteTelas'        # the cases of build/
    scripts/casos.py -B build-sanitize TefQueda          # another build folder
    scripts/casos.py -l Emissao                          # only list them

Exits non-zero when a program fails or nothing matches.
"""
import argparse
import json
import os
import re
import subprocess
import sys


def programas(build):
    saida = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, check=True,
                           capture_output=True, text=True).stdout
    vistos = set()
    for t in json.loads(saida).get("tests", []):
        cmd = t.get("command") or []
        if not cmd or not os.path.basename(cmd[0]).startswith("test_") or cmd[0] in vistos:
            continue
        vistos.add(cmd[0])
        props = {p["name"]: p["value"] for p in t.get("properties", [])}
        env = dict(os.environ)
        for par in props.get("ENVIRONMENT", []):
            nome, _, valor = par.partition("=")
            env[nome] = valor
        yield cmd[0], props.get("WORKING_DIRECTORY", build), env


def casos(programa, env):
    r = subprocess.run([programa, "--gtest_list_tests"], capture_output=True, text=True, env=env)
    suite = ""
    for linha in r.stdout.splitlines():
        if not linha.strip():
            continue
        if linha.startswith("  "):
            if suite:
                yield suite + linha.split()[0]
        else:
            primeiro = linha.split()[0]
            suite = primeiro if primeiro.endswith(".") else ""


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("padrao", help="regular expression searched in Suite.Case")
    ap.add_argument("-B", "--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    ap.add_argument("-l", "--listar", action="store_true", help="list the matching cases, run nothing")
    a = ap.parse_args()
    padrao = re.compile(a.padrao)
    build = os.path.abspath(a.build)
    achados = falhas = 0
    for programa, pasta, env in programas(build):
        nomes = [c for c in casos(programa, env) if padrao.search(c)]
        if not nomes:
            continue
        achados += len(nomes)
        if a.listar:
            print("\n".join(f"{os.path.basename(programa)}: {n}" for n in nomes))
            continue
        print(f"== {os.path.basename(programa)}: {len(nomes)} caso(s)", flush=True)
        r = subprocess.run([programa, "--gtest_also_run_disabled_tests", "--gtest_filter=" + ":".join(nomes)],
                           cwd=pasta, env=env)
        falhas += r.returncode != 0
    if achados == 0:
        print(f"Nenhum caso de teste corresponde a {a.padrao!r} em {build}.", file=sys.stderr)
        return 1
    if not a.listar:
        print(f"{achados} caso(s); {'todos passaram' if falhas == 0 else f'{falhas} programa(s) com falha'}")
    return 1 if falhas else 0


if __name__ == "__main__":
    sys.exit(main())
