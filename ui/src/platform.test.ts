import { describe, expect, it } from 'vitest';
import { buildPlatform, platformWords, type PlatformName, type PlatformWords } from './platform';

describe('platform words', () => {
  it.each<[PlatformName, PlatformWords]>([
    [
      'linux',
      {
        thisMachine: 'this computer',
        revealInFileManager: 'Show in Files',
        dockerNotRunning:
          'Docker is installed but not running — start the Docker service (or Docker Desktop) to see its storage',
        dockerNotInstalled: "Docker doesn't appear to be installed",
        exampleFolders: ['~/Projects', '~/src'],
      },
    ],
    [
      'macos',
      {
        thisMachine: 'this Mac',
        revealInFileManager: 'Reveal in Finder',
        dockerNotRunning: 'Docker is installed but not running — start Docker Desktop to see its storage',
        dockerNotInstalled: "Docker Desktop doesn't appear to be installed",
        exampleFolders: ['~/Developer', '~/projects'],
      },
    ],
  ])('%s', (platform, words) => {
    expect(platformWords(platform)).toEqual(words);
  });

  it('names no macOS thing in the Linux words', () => {
    const linux = Object.values(platformWords('linux')).flat().join('\n');
    for (const word of ['Mac', 'Finder', 'Developer', '/Users']) expect(linux).not.toContain(word);
  });

  it.each([
    ['linux', 'linux'],
    ['macos', 'macos'],
    ['', 'linux'],
    ['windows', 'linux'],
  ])('a build named %j speaks %s', (named, platform) => {
    expect(buildPlatform(named)).toBe(platform);
  });

  it('this build speaks Linux', () => {
    expect(buildPlatform()).toBe('linux');
  });
});
