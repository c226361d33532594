import { describe, expect, it } from 'vitest';
import { buildPlatform, platformWords, type PlatformWords } from './platform';

describe('platform words', () => {
  it.each<[keyof PlatformWords, PlatformWords[keyof PlatformWords], PlatformWords[keyof PlatformWords]]>([
    ['thisMachine', 'this computer', 'this Mac'],
    ['revealInFileManager', 'Show in Files', 'Reveal in Finder'],
    [
      'dockerNotRunning',
      'Docker is installed but not running — start the Docker service (or Docker Desktop) to see its storage',
      'Docker is installed but not running — start Docker Desktop to see its storage',
    ],
    ['dockerNotInstalled', "Docker doesn't appear to be installed", "Docker Desktop doesn't appear to be installed"],
    ['exampleFolders', ['~/Projects', '~/src'], ['~/Developer', '~/projects']],
  ])('%s on Linux and on macOS', (word, linux, macos) => {
    expect(platformWords('linux')[word]).toEqual(linux);
    expect(platformWords('macos')[word]).toEqual(macos);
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
