import type { ScanCategory } from '../types';
import type { CategoryCardInfo } from './selectors';

/** A group of kinds the user can turn off under "What to look for". */
export interface KindGroup {
  id: string;
  label: string;
}

export const KIND_GROUPS: readonly KindGroup[] = [
  { id: 'js', label: 'JavaScript build caches and package caches' },
  { id: 'rust', label: 'Rust' },
  { id: 'python', label: 'Python' },
  { id: 'jvm', label: 'Java and Kotlin (Gradle, Maven)' },
  { id: 'go', label: 'Go' },
  { id: 'cpp', label: 'C and C++ (CMake, Meson)' },
  { id: 'dotnet', label: '.NET' },
  { id: 'swift', label: 'Swift packages' },
  { id: 'dart', label: 'Dart and Flutter' },
  { id: 'zig', label: 'Zig' },
  { id: 'haskell', label: 'Haskell' },
  { id: 'elixir', label: 'Elixir' },
  { id: 'game', label: 'Game engines (Godot, Unity)' },
  { id: 'terraform', label: 'Terraform' },
  { id: 'browsers', label: 'Browsers for tests (Playwright, Cypress, Puppeteer)' },
  { id: 'ide', label: 'IDE caches' },
  { id: 'toolchains', label: 'Installed toolchain versions (rustup, pyenv, nvm, SDKMAN)' },
  { id: 'models', label: 'Downloaded models (Hugging Face, PyTorch)' },
  { id: 'build-caches', label: 'Compiler and build caches (ccache, sccache, Bazel)' },
  { id: 'tagged', label: 'Other folders marked as caches (CACHEDIR.TAG)' },
];

function card(kind: string, category: ScanCategory, title: string, subtitle: string): CategoryCardInfo {
  return { key: kind, category, title, subtitle, kept: false };
}

const BUILD = 'buildOutput';
const CACHE = 'toolCache';

/** One card per kind, in the order the cards are shown. */
export const KIND_CARDS: readonly CategoryCardInfo[] = [
  card('cargo', BUILD, 'Rust builds', 'target folders — rebuilt by cargo build'),
  card('gradle', BUILD, 'Gradle builds', 'build and .gradle folders — rebuilt by Gradle'),
  card('maven', BUILD, 'Maven builds', 'target folders — rebuilt by mvn'),
  card('cmake', BUILD, 'CMake builds', 'build folders — configured and built again'),
  card('python-venv', BUILD, 'Python environments', 'virtual environments — may hold packages installed by hand'),
  card('python-tool', BUILD, 'Python tool caches', 'tox, nox, mypy, pytest and ruff caches'),
  card('js-framework', BUILD, 'JavaScript build caches', 'framework and bundler caches — rebuilt on the next build'),
  card('dotnet', BUILD, '.NET builds', 'bin and obj folders — rebuilt by dotnet build'),
  card('swiftpm', BUILD, 'Swift package builds', '.build folders — rebuilt by swift build'),
  card('dart', BUILD, 'Dart and Flutter builds', 'tool data and build output'),
  card('zig', BUILD, 'Zig builds', 'zig caches and output'),
  card('stack', BUILD, 'Haskell Stack builds', '.stack-work folders'),
  card('cabal', BUILD, 'Haskell Cabal builds', 'dist-newstyle folders'),
  card('mix', BUILD, 'Elixir builds', '_build and deps folders'),
  card('godot', BUILD, 'Godot projects', 'imported assets — recreated by the editor'),
  card('unity', BUILD, 'Unity projects', 'Library and Temp — re-importing can be slow'),
  card('terraform', BUILD, 'Terraform working folders', '.terraform — fetched again by terraform init'),
  card('meson', BUILD, 'Meson builds', 'build folders — set up and built again'),
  card('cmake-preset', BUILD, 'CMake preset builds', 'out/build trees — configured and built again'),
  card('angular-cache', BUILD, 'Angular caches', '.angular/cache — rebuilt by ng build'),
  card('python-cache', BUILD, 'pytest, mypy and ruff caches', 'remade on their next run'),
  card('tagged-cache', BUILD, 'Folders marked as caches', 'CACHEDIR.TAG — their program makes them again'),
  card('npm-cache', CACHE, 'Package caches: npm', 'downloaded packages — fetched again when needed'),
  card('yarn-cache', CACHE, 'Package caches: Yarn', 'downloaded packages — fetched again when needed'),
  card('pnpm-store', CACHE, 'Package caches: pnpm store', 'counted by what moving it frees; projects link into it'),
  card('bun-cache', CACHE, 'Package caches: Bun', 'downloaded packages — fetched again when needed'),
  card('pip-cache', CACHE, 'Package caches: pip', 'downloaded wheels — fetched again when needed'),
  card('uv-cache', CACHE, 'Package caches: uv', 'downloaded packages — fetched again when needed'),
  card('poetry-cache', CACHE, 'Package caches: Poetry', 'downloaded packages and environments'),
  card('cargo-cache', CACHE, 'Package caches: Cargo', 'crate sources — fetched again when needed'),
  card('go-cache', CACHE, 'Go caches', 'build cache and module sources'),
  card('gradle-cache', CACHE, 'Package caches: Gradle', 'dependencies and Gradle distributions'),
  card('maven-cache', CACHE, 'Maven repository', 'may hold artefacts installed by hand'),
  card('nuget-cache', CACHE, 'Package caches: NuGet', 'downloaded packages'),
  card('pub-cache', CACHE, 'Package caches: pub', 'Dart and Flutter packages'),
  card('node-gyp-cache', CACHE, 'node-gyp headers', 'Node.js headers for native modules'),
  card('playwright-browsers', CACHE, 'Playwright browsers', 'downloaded again by playwright install'),
  card('cypress-cache', CACHE, 'Cypress binaries', 'downloaded again by cypress install'),
  card('puppeteer-browsers', CACHE, 'Puppeteer browsers', 'downloaded again when needed'),
  card('jetbrains-cache', CACHE, 'JetBrains caches', 'indexes — rebuilt when a project is opened'),
  card('huggingface-cache', CACHE, 'Hugging Face downloads', 'models and data sets — downloaded again when needed'),
  card('torch-cache', CACHE, 'PyTorch hub', 'downloaded models — downloaded again when needed'),
  card('ccache', CACHE, 'ccache', 'compiled objects — filled again as you build'),
  card('sccache', CACHE, 'sccache', 'compiled objects — filled again as you build'),
  card('bazel-cache', CACHE, 'Bazel output and cache', 'made again by the next bazel build'),
  card('conda-pkgs', CACHE, 'Package caches: conda', 'counted by what moving it frees; environments link into it'),
  card(
    'pipenv-envs',
    CACHE,
    'pipenv environments',
    'made again by pipenv install — may hold packages installed by hand',
  ),
  card('npx-cache', CACHE, 'Package caches: npx', 'packages npx ran — fetched again when needed'),
  card('pnpm-cache', CACHE, 'Package caches: pnpm metadata', 'fetched again when needed'),
  card('corepack-cache', CACHE, 'Corepack package managers', 'fetched again when a project asks for them'),
];

/** The card of an item of a new kind; a kind this page does not know gets a card titled by the kind. */
export function kindCard(kind: string, category: ScanCategory): CategoryCardInfo {
  return KIND_CARDS.find((info) => info.key === kind) ?? card(kind, category, kind, '');
}

/** The last component of a path: which folder a build output is ("target", ".venv"). */
export function folderName(path: string): string {
  const parts = path.split('/').filter((part) => part.length > 0);
  return parts[parts.length - 1] ?? path;
}
