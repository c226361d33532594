// The few words that name the desktop the page runs on. Everything else on
// the page reads the same on every system.

export type PlatformName = 'linux' | 'macos';

export interface PlatformWords {
  /** How the page names the machine: "this computer". */
  thisMachine: string;
  /** The link and action that shows an item in the file manager. */
  revealInFileManager: string;
  dockerNotRunning: string;
  dockerNotInstalled: string;
  /** Two example project folders, the first one also the suggested narrower root. */
  exampleFolders: readonly [string, string];
}

const WORDS: Readonly<Record<PlatformName, PlatformWords>> = {
  linux: {
    thisMachine: 'this computer',
    revealInFileManager: 'Show in Files',
    dockerNotRunning:
      'Docker is installed but not running — start the Docker service (or Docker Desktop) to see its storage',
    dockerNotInstalled: "Docker doesn't appear to be installed",
    exampleFolders: ['~/Projects', '~/src'],
  },
  macos: {
    thisMachine: 'this Mac',
    revealInFileManager: 'Reveal in Finder',
    dockerNotRunning: 'Docker is installed but not running — start Docker Desktop to see its storage',
    dockerNotInstalled: "Docker Desktop doesn't appear to be installed",
    exampleFolders: ['~/Developer', '~/projects'],
  },
};

export function platformWords(platform: PlatformName): PlatformWords {
  return WORDS[platform];
}

/** The platform named when the page was built (QUILLBAY_PLATFORM, Linux unless told otherwise). */
export function buildPlatform(named: string = __QUILLBAY_PLATFORM__): PlatformName {
  return named === 'macos' ? 'macos' : 'linux';
}
